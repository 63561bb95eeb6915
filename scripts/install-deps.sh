#!/usr/bin/env bash
# Installs the Debian packages a command needs, if any is missing:
#   scripts/install-deps.sh run     the game (make run)
#   scripts/install-deps.sh check   the game, the score server and every test (make check; the default)
#   scripts/install-deps.sh fuzz    all of check, and clang with its fuzzer runtime (make fuzz)
#   scripts/install-deps.sh web     the native tools, Emscripten, Chromium for the browser test,
#                                   and the source of FreeType, libxmp and zlib in third_party/web-src
set -euo pipefail
packages=(
  build-essential cmake pkg-config
  libsdl2-dev libfreetype-dev fonts-dejavu-core
  libxmp-dev libcurl4-openssl-dev libsqlite3-dev libpng-dev zlib1g-dev
)
mode=${1:-check}
case "$mode" in
  run) ;;
  check | fuzz) packages+=(
    libmicrohttpd-dev libpq-dev postgresql nginx-light
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth chromium desktop-file-utils appstream weston) ;;
  web) packages+=(emscripten dpkg-dev chromium) ;;
  *) echo "usage: $0 [run|check|fuzz|web]" >&2; exit 2 ;;
esac
[ "$mode" = fuzz ] && packages+=(clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The web build compiles FreeType and libxmp for wasm from Debian's own source packages.
web_src=$(cd "$(dirname "$0")/.." && pwd)/third_party/web-src
need_sources=false
if [ "$mode" = web ]; then
  for lib in freetype libxmp zlib; do
    compgen -G "$web_src/$lib-[0-9]*/" >/dev/null || need_sources=true
  done
fi
[ ${#missing[@]} -eq 0 ] && [ "$need_sources" = false ] && exit 0

line="apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  runner=()
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  runner=(sudo)
else
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them as root with:" >&2
  echo "  apt-get update && $line" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${runner[@]}" apt-get update -qq || true
  "${runner[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
[ "$need_sources" = true ] || exit 0

# apt-get source needs a deb-src line for the archive the binaries came from: copy the deb822
# entries of the Debian archive as source entries, once.
src_list=/etc/apt/sources.list.d/brinewatch-deb-src.sources
if ! apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -q '^Sources$'; then
  [ -f /etc/apt/sources.list.d/debian.sources ] || {
    echo "No deb-src entry and no /etc/apt/sources.list.d/debian.sources to copy one from;" >&2
    echo "add a deb-src line for your Debian mirror and run this again." >&2
    exit 1
  }
  sed -n '/^Types:/,/^$/p' /etc/apt/sources.list.d/debian.sources | sed 's/^Types: .*/Types: deb-src/' \
    | "${runner[@]}" tee "$src_list" >/dev/null
  "${runner[@]}" apt-get update -qq
fi
mkdir -p "$web_src"
for lib in freetype libxmp zlib; do
  compgen -G "$web_src/$lib-[0-9]*/" >/dev/null && continue
  # A mirror may lack the security update's source: then the release's own.
  (cd "$web_src" && { apt-get source --only-source "$lib" || apt-get source --only-source "$lib/bookworm"; })
done
