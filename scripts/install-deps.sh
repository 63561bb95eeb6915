#!/usr/bin/env bash
# Installs the Debian packages a command needs, if any is missing:
#   scripts/install-deps.sh run     the game (make run)
#   scripts/install-deps.sh check   the game, the score server and every test (make check; the default)
set -euo pipefail
packages=(
  build-essential cmake pkg-config
  libsdl2-dev libfreetype-dev fonts-dejavu-core
  libxmp-dev libcurl4-openssl-dev libsqlite3-dev libpng-dev zlib1g-dev
)
case "${1:-check}" in
  run) ;;
  check) packages+=(
    libmicrohttpd-dev libpq-dev postgresql
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth chromium desktop-file-utils appstream) ;;
  *) echo "usage: $0 [run|check]" >&2; exit 2 ;;
esac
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
