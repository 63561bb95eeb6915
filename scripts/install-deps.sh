#!/usr/bin/env bash
# Installs what a command needs, if anything is missing:
#   scripts/install-deps.sh run     the game (make run)
#   scripts/install-deps.sh check   the game, the score server and every test, the browser build's
#                                   included (make check; the default)
#   scripts/install-deps.sh fuzz    all of check, and clang with its fuzzer runtime (make fuzz)
#   scripts/install-deps.sh deb     the packages and their checks (make deb, make deb-test; Debian only)
#   scripts/install-deps.sh window  tools/xvfb/*.sh: xwd, xdotool, ImageMagick, bc and curl
#   scripts/install-deps.sh web     the native tools, Emscripten, Chromium for the browser test,
#                                   and the source of FreeType, libxmp and zlib in third_party/web-src
# On Debian it installs with apt-get (as root, or through sudo). On Fedora (dnf) and Arch
# (pacman) it checks with pkg-config and the commands' names, and prints the packages to install
# when something is missing; present ones let the build go on.
set -euo pipefail
mode=${1:-check}

# One row a need: Debian packages | Fedora packages | Arch packages | how to see it is there
# (pc:MODULE for pkg-config, cmd:NAME for a command, file:PATH). Rows marked "optional" only
# widen the tests: without them those tests say they are skipped.
run_rows=(
  "build-essential|gcc-c++ make|base-devel|cmd:c++"
  "cmake|cmake|cmake|cmd:cmake"
  "pkg-config|pkgconf-pkg-config|pkgconf|cmd:pkg-config"
  "libsdl2-dev|SDL2-devel|sdl2|pc:sdl2"
  "libfreetype-dev|freetype-devel|freetype2|pc:freetype2"
  "fonts-dejavu-core|dejavu-sans-fonts dejavu-serif-fonts|ttf-dejavu|font:DejaVuSans-Bold.ttf"
  "libxmp-dev|libxmp-devel|libxmp|pc:libxmp"
  "libcurl4-openssl-dev|libcurl-devel|curl|pc:libcurl"
  "libpng-dev|libpng-devel|libpng|pc:libpng"
  "zlib1g-dev|zlib-devel|zlib|pc:zlib"
  "gettext|gettext|gettext|cmd:msgfmt"
)
server_rows=(
  "libsqlite3-dev|sqlite-devel|sqlite|pc:sqlite3"
  "libmicrohttpd-dev|libmicrohttpd-devel|libmicrohttpd|pc:libmicrohttpd"
  "libpq-dev|libpq-devel|postgresql-libs|pc:libpq"
)
check_rows=(
  "postgresql|postgresql-server|postgresql|cmd:postgres|optional"
  "nginx-light|nginx|nginx|cmd:nginx"
  "libgtest-dev libgmock-dev|gtest-devel gmock-devel|gtest|pc:gtest"
  "libbenchmark-dev|google-benchmark-devel|benchmark|pc:benchmark"
  "xvfb xauth|xorg-x11-server-Xvfb xorg-x11-xauth|xorg-server-xvfb xorg-xauth|cmd:Xvfb"
  "chromium|chromium|chromium|cmd:chromium"
  "desktop-file-utils|desktop-file-utils|desktop-file-utils|cmd:desktop-file-validate"
  "appstream|appstream|appstream|cmd:appstreamcli"
  "weston|weston|weston|cmd:weston"
  "devscripts|||cmd:hardening-check|optional"
  "xfonts-base|xorg-x11-fonts-misc|xorg-fonts-misc|font:9x15-ISO8859-1.pcf.gz"
)
fuzz_rows=("clang libclang-rt-14-dev|clang compiler-rt|clang compiler-rt|cmd:clang")
deb_rows=(
  "dpkg-dev|||cmd:dpkg-shlibdeps"
  "devscripts|||cmd:hardening-check"
  "lintian|||cmd:lintian"
  "debootstrap|||cmd:debootstrap"
  "xz-utils|||cmd:xz"
)
window_rows=(
  "xvfb xauth|xorg-x11-server-Xvfb xorg-x11-xauth|xorg-server-xvfb xorg-xauth|cmd:Xvfb"
  "x11-apps|xwd|xorg-xwd|cmd:xwd"
  "xdotool|xdotool|xdotool|cmd:xdotool"
  "imagemagick|ImageMagick|imagemagick|cmd:convert"
  "bc|bc|bc|cmd:bc"
  "curl|curl|curl|cmd:curl"
)
web_rows=(
  "emscripten|||cmd:emcc"
  "dpkg-dev|||cmd:dpkg-source"
  "chromium|||cmd:chromium"
)
case "$mode" in
  run) rows=("${run_rows[@]}") ;;
  web) rows=("${run_rows[@]}" "${web_rows[@]}") ;;
  check) rows=("${run_rows[@]}" "${server_rows[@]}" "${check_rows[@]}" "${web_rows[@]}") ;;
  fuzz) rows=("${run_rows[@]}" "${server_rows[@]}" "${check_rows[@]}" "${fuzz_rows[@]}") ;;
  deb) rows=("${run_rows[@]}" "${server_rows[@]}" "${deb_rows[@]}") ;;
  window) rows=("${window_rows[@]}") ;;
  *) echo "usage: $0 [run|check|fuzz|deb|window|web]" >&2; exit 2 ;;
esac

present() {
  case "$1" in
    pc:*) pkg-config --exists "${1#pc:}" 2>/dev/null ;;
    cmd:*) command -v "${1#cmd:}" >/dev/null || [ -x "/usr/sbin/${1#cmd:}" ] ||
             ls /usr/lib/postgresql/*/bin/"${1#cmd:}" >/dev/null 2>&1 ;;
    font:*) find /usr/share/fonts -name "${1#font:}" -print -quit 2>/dev/null | grep -q . ;;
  esac
}

# The web build compiles FreeType, libxmp and zlib for wasm from Debian's own source packages.
fetch_web_sources() {
  local web_src src_list lib
  web_src=$(cd "$(dirname "$0")/.." && pwd)/third_party/web-src
  local need=false
  for lib in freetype libxmp zlib; do
    compgen -G "$web_src/$lib-[0-9]*/" >/dev/null || need=true
  done
  [ "$need" = true ] || return 0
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
}

if command -v dpkg-query >/dev/null && command -v apt-get >/dev/null; then
  if [ "$(id -u)" -eq 0 ]; then
    runner=()
  elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    runner=(sudo)
  else
    runner=(false)
  fi
  missing=()
  for row in "${rows[@]}"; do
    IFS='|' read -r debian _ _ _ _ <<< "$row"
    for p in $debian; do
      dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
  done
  if [ ${#missing[@]} -eq 0 ]; then
    case "$mode" in web|check) fetch_web_sources ;; esac
    exit 0
  fi
  line="apt-get install -y --no-install-recommends ${missing[*]}"
  if [ "${runner[*]}" = false ]; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Install them as root with:" >&2
    echo "  apt-get update && $line" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${runner[@]}" apt-get update -qq || true
  "${runner[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
  case "$mode" in web|check) fetch_web_sources ;; esac
  exit 0
fi

if command -v dnf >/dev/null; then column=2 install="dnf install -y"
elif command -v pacman >/dev/null; then column=3 install="pacman -S --needed"
else
  echo "Neither apt-get, dnf nor pacman here: install the equivalents of these Debian packages:" >&2
  for row in "${rows[@]}"; do echo "  ${row%%|*}" >&2; done
  exit 1
fi
[ "$mode" = deb ] && { echo "make deb builds Debian packages: run it on Debian" >&2; exit 1; }
missing=() optional=()
for row in "${rows[@]}"; do
  IFS='|' read -r -a field <<< "$row"
  present "${field[3]}" && continue
  if [ "${field[4]:-}" = optional ]; then optional+=(${field[$((column - 1))]})
  else missing+=(${field[$((column - 1))]}); fi
done
[ ${#optional[@]} -eq 0 ] ||
  echo "Optional, for tests that are otherwise skipped: $install ${optional[*]}" >&2
# CMake looks for the fonts where Debian keeps them.
if [ "$mode" != window ] && [ ! -f /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf ]; then
  echo "Configure with -DBRINEWATCH_DEJAVU_DIR=<the folder of DejaVuSans-Bold.ttf> and" \
       "-DBRINEWATCH_DEJAVU_LICENSE=<the fonts' licence file>" >&2
fi
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Missing packages: ${missing[*]}" >&2
echo "Install them as root with:" >&2
echo "  $install ${missing[*]}" >&2
exit 1
