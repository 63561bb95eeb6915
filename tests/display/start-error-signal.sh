#!/bin/bash
# A message box saying why the game cannot start runs a loop of its own: SIGTERM (the session
# ending) and SIGINT must still end the game while it is shown. The game is started on a private
# Xvfb with a video driver that does not exist, so it fails after it has taken the termination
# signals for its frame loop, and shows the box; each signal then has to end it.
#   tests/display/start-error-signal.sh GAME_EXE
set -euo pipefail
GAME=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
. "$(dirname "$0")/../lib/xvfb.sh"
for tool in Xvfb xwininfo; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh check installs it)"
done

WORK=$(mktemp -d /tmp/brinewatch-startbox.XXXXXX)
PIDS=()
cleanup() {
    for p in "${PIDS[@]}"; do kill -KILL "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

start_xvfb "$WORK" 1024x768x24 || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
export XDG_DATA_HOME="$WORK/data"

box_shown() { xwininfo -root -tree 2>/dev/null | grep -q '"Brinewatch"'; }
gone() { ! kill -0 "$1" 2>/dev/null; }

for signal in TERM INT; do
    SDL_VIDEODRIVER=no-such-driver "$GAME" > "$WORK/game.log" 2>&1 &
    game=$!
    PIDS+=($game)
    # SDL draws its box with the X core fonts: without them (xfonts-base) it shows none.
    if ! wait_for 30 box_shown; then
        cat "$WORK/game.log" >&2
        gone "$game" && fail "no message box appeared, and the game has ended"
        fail "no message box appeared (xfonts-base missing?)"
    fi
    grep -q "cannot start" "$WORK/game.log" || fail "the reason is not on standard error"
    kill -"$signal" "$game"
    # A box that ignores the signal would wait for a click forever.
    wait_for 20 gone "$game" || fail "SIG$signal did not end the game while its start-up message box was shown"
    status=0
    wait "$game" || status=$?
    [ "$status" -ne 0 ] || fail "the game ended with status 0 after SIG$signal"
    echo "SIG$signal ended the game showing its start-up message (status $status)"
    wait_for 20 bash -c '! xwininfo -root -tree 2>/dev/null | grep -q "\"Brinewatch\""' ||
        fail "the message box stayed after the game ended"
done
