#!/bin/bash
# The Debian packages of `make deb`, checked as a distribution would: hardening-check on the
# programs, lintian at its default level (no errors, no warnings), then installed into a fresh
# Debian 12 made by debootstrap from the package archive, run there (the headless runner's
# version and a short script to the main menu) and removed again, leaving nothing behind.
#   tests/package/deb-check.sh DEB_BUILD_DIR
# The minimal Debian is kept as a tarball in DEB_BUILD_DIR, so a second run needs no download;
# nothing is kept outside the build folder. Needs root (debootstrap, chroot).
set -euo pipefail
BUILD=$(cd "$1" && pwd)
MIRROR=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "run as root: debootstrap and chroot need it"
shopt -s nullglob
debs=("$BUILD"/*.deb)
[ ${#debs[@]} -eq 3 ] || fail "expected 3 packages in $BUILD, found ${#debs[@]} (make deb)"

WORK=$(mktemp -d "$BUILD/deb-check.XXXXXX")
ROOT=$WORK/root
cleanup() {
    for fs in proc dev/pts dev; do mountpoint -q "$ROOT/$fs" 2>/dev/null && umount -l "$ROOT/$fs"; done
    rm -rf "$WORK"
}
trap cleanup EXIT

echo "== hardening-check"
mkdir "$WORK/unpacked"
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$WORK/unpacked"; done
sh "$(dirname "$0")/../install/hardening.sh" "$WORK/unpacked/usr/games/brinewatch" \
    "$WORK/unpacked/usr/games/brinewatch-headless" "$WORK/unpacked/usr/bin/brinewatch-score-server"

echo "== lintian"
# Tags of the default level that are not errors or warnings (I:, N:) are shown, not counted.
lintian --allow-root --tag-display-limit 0 "${debs[@]}" | tee "$WORK/lintian.txt" || true
! grep -E "^[EW]: " "$WORK/lintian.txt" > /dev/null || fail "lintian found errors or warnings"

echo "== a fresh Debian 12"
TARBALL=$BUILD/bookworm-minbase.tar
if [ ! -s "$TARBALL" ]; then
    debootstrap --variant=minbase --make-tarball="$TARBALL.part" bookworm "$WORK/tarball-work" "$MIRROR" \
        > "$WORK/debootstrap.log" 2>&1 || { tail -n 20 "$WORK/debootstrap.log"; fail "debootstrap --make-tarball"; }
    mv "$TARBALL.part" "$TARBALL"
fi
debootstrap --variant=minbase --unpack-tarball="$TARBALL" bookworm "$ROOT" "$MIRROR" \
    > "$WORK/debootstrap.log" 2>&1 || { tail -n 20 "$WORK/debootstrap.log"; fail "debootstrap"; }
echo "deb $MIRROR bookworm main" > "$ROOT/etc/apt/sources.list"
cp /etc/resolv.conf "$ROOT/etc/resolv.conf"
mount -t proc proc "$ROOT/proc"
mount --bind /dev "$ROOT/dev"
mkdir -p "$ROOT/tmp/debs"
cp "${debs[@]}" "$ROOT/tmp/debs/"
in_root() { chroot "$ROOT" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
in_root apt-get update -qq
before=$(in_root sh -c 'dpkg-query -W -f="\${Package}\n" | sort')
in_root sh -c 'DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends /tmp/debs/*.deb' \
    > "$WORK/install.log" 2>&1 || { tail -n 30 "$WORK/install.log"; fail "apt-get install of the packages"; }

echo "== run"
version=$(in_root /usr/games/brinewatch-headless --version)
echo "$version"
[[ "$version" == "brinewatch-headless "* ]] || fail "--version said '$version'"
in_root sh -c 'cd /tmp && HOME=/tmp/player /usr/games/brinewatch-headless -e "frame 3 press A; +3 state; +1 quit"' \
    > "$WORK/run.jsonl" || fail "the headless runner failed"
grep -q '"event":"state",.*"state":1,' "$WORK/run.jsonl" || { cat "$WORK/run.jsonl"; fail "the main menu was not reached"; }
[ -s "$ROOT/tmp/player/.local/share/brinewatch/Config.cfg" ] || fail "no Config.cfg in the player's folder"
in_root /usr/bin/brinewatch-score-server --version
in_root man -w brinewatch brinewatch-headless brinewatch-score-server > /dev/null 2>&1 ||
    [ -f "$ROOT/usr/share/man/man6/brinewatch.6.gz" ] || fail "man pages"

echo "== removal"
in_root sh -c 'DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq --auto-remove brinewatch brinewatch-data brinewatch-score-server' \
    > "$WORK/remove.log" 2>&1 || { tail -n 30 "$WORK/remove.log"; fail "apt-get purge"; }
after=$(in_root sh -c 'dpkg-query -W -f="\${Package}\n" | sort')
[ "$before" = "$after" ] || fail "packages left or gone after the removal: $(diff <(echo "$before") <(echo "$after") | grep '^[<>]')"
left=$(cd "$ROOT" && ls -d usr/games/brinewatch* usr/share/brinewatch usr/share/doc/brinewatch* \
    usr/bin/brinewatch* lib/systemd/system/brinewatch* 2>/dev/null || true)
[ -z "$left" ] || fail "files left after the removal: $left"
echo "packages OK"
