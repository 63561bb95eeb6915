#!/usr/bin/env bash
# Installs the Debian packages a command needs, if any is missing:
#   scripts/install-deps.sh run     the game (make run)
#   scripts/install-deps.sh check   the game, the score server and every test (make check; the default)
#   scripts/install-deps.sh fuzz    all of check, and clang with its fuzzer runtime (make fuzz)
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
  *) echo "usage: $0 [run|check|fuzz]" >&2; exit 2 ;;
esac
[ "$mode" = fuzz ] && packages+=(clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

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
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${runner[@]}" apt-get update -qq || true
"${runner[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
