#!/bin/sh
# Installs the build into a scratch DESTDIR under a prefix the build was not configured for, runs
# the installed game from an unrelated folder (headless, to the main menu), and checks the desktop
# files with their validators.
#   tests/install/staged-install.sh BUILD_DIR APP_ID VERSION
set -eu
BUILD=$1 ID=$2 VERSION=$3
STAGE=$(mktemp -d)
trap 'rm -rf "$STAGE"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$STAGE/root" cmake --install "$BUILD" --prefix /opt/brinewatch > "$STAGE/install.log" || {
    cat "$STAGE/install.log"; fail "cmake --install"; }
P="$STAGE/root/opt/brinewatch"
for f in bin/brinewatch bin/brinewatch-headless bin/brinewatch-score-server \
         share/brinewatch/Data/Data.pp share/brinewatch/sound/1.xm share/brinewatch/sound/2.xm \
         share/brinewatch/fonts/DejaVuSans-Bold.ttf share/brinewatch/fonts/LICENSE.DejaVu \
         share/applications/$ID.desktop share/metainfo/$ID.metainfo.xml share/man/man6/brinewatch.6.gz \
         share/man/man6/brinewatch-headless.6.gz share/man/man8/brinewatch-score-server.8.gz \
         share/doc/brinewatch/copyright share/doc/brinewatch/README.md share/doc/brinewatch-score-server/README.md \
         share/locale/de/LC_MESSAGES/brinewatch.mo share/locale/fr/LC_MESSAGES/brinewatch.mo; do
    [ -s "$P/$f" ] || fail "$f is not installed"
done
for size in 16 32 48 64 128 256; do
    icon="$P/share/icons/hicolor/${size}x${size}/apps/$ID.png"
    [ -s "$icon" ] || fail "no ${size}px icon"
    # PNG header: width and height as 32-bit big-endian numbers at bytes 16 and 20.
    dims=$(od -An -tu1 -j16 -N8 "$icon" | tr -s ' ' | sed 's/^ //')
    [ "$dims" = "0 0 $((size / 256)) $((size % 256)) 0 0 $((size / 256)) $((size % 256))" ] ||
        fail "${size}px icon has the header $dims"
done

# Started from elsewhere, with a fresh player folder: reaches the main menu, writes only there.
mkdir "$STAGE/elsewhere"
cd "$STAGE/elsewhere"
XDG_DATA_HOME="$STAGE/xdg" "$P/bin/brinewatch-headless" -e 'frame 3 press A; +3 state; +1 quit' \
    > "$STAGE/run.jsonl" 2> "$STAGE/run.err" || { cat "$STAGE/run.err"; fail "the installed runner failed"; }
grep -q '"event":"state","frame":[0-9]*,"tick":[0-9]*,"state":1,' "$STAGE/run.jsonl" ||
    { cat "$STAGE/run.jsonl"; fail "the main menu was not reached"; }
[ -z "$(ls -A "$STAGE/elsewhere")" ] || fail "files left in the working directory: $(ls -A)"
[ "$(wc -c < "$STAGE/xdg/brinewatch/Config.cfg")" -eq 144 ] || fail "no fresh Config.cfg in the player's folder"

[ "$("$P/bin/brinewatch" --version)" = "brinewatch $VERSION" ] || fail "--version"
"$P/bin/brinewatch" --help | grep -q -- '--config-dir' || fail "--help"
# --help fits a terminal of 80 columns.
for prog in brinewatch brinewatch-headless brinewatch-score-server; do
    wide=$("$P/bin/$prog" --help | awk 'length > 79')
    [ -z "$wide" ] || fail "$prog --help has lines over 79 columns: $wide"
done
# One command-line style in all three programs: a bad number is refused with exit code 2.
for cmd in "brinewatch --data-dir" "brinewatch-headless --frames=8x" "brinewatch-score-server --port 80x"; do
    set +e
    "$P/bin/"$cmd > /dev/null 2> "$STAGE/refused.err"
    code=$?
    set -e
    [ $code -eq 2 ] && [ -s "$STAGE/refused.err" ] || fail "'$cmd' gave exit code $code"
done
[ "$("$P/bin/brinewatch-score-server" --version)" = "brinewatch-score-server $VERSION" ] || fail "server --version"

desktop-file-validate "$P/share/applications/$ID.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$P/share/metainfo/$ID.metainfo.xml" || fail "appstreamcli validate"
for page in man6/brinewatch.6 man6/brinewatch-headless.6 man8/brinewatch-score-server.8; do
    name=$(basename "$page")
    title=$(echo "${name%.*}" | tr a-z A-Z)
    gzip -dc "$P/share/man/$page.gz" | grep -q "^\.TH $title ${name##*.} " || fail "man page $page"
done
echo "staged install OK"
