#!/bin/bash
# A game played in the real window under Xvfb (xdotool), sent to a score server started here:
# the score must appear proven, and its replay, downloaded from the table, must play back to the
# same score headless and in the window.
#   tools/xvfb/send-replay.sh [BUILD_DIR] [WORK_DIR]
# Environment: DISPLAY_NUM (default 95), PORT (default 8642). The ship fires where it stands until it
# sinks (a game left through Escape enters no table, so it could not be sent): a few minutes.
set -u
. "$(dirname "$0")/window_lib.sh"
need_window_tools
BUILD=$(cd "${1:-build}" && pwd)
WORK=${2:-/tmp/brinewatch-replay}
DNUM=${DISPLAY_NUM:-95}
PORT=${PORT:-8642}
BASE=http://127.0.0.1:$PORT
mkdir -p "$WORK"
rm -rf "$WORK/settings" "$WORK"/scores.sqlite* "$WORK"/*.png "$WORK"/*.bwr
"$BUILD/server/brinewatch-score-server" --port "$PORT" --db "$WORK/scores.sqlite" --game-data "$BUILD/game" \
  > "$WORK/server.log" 2>&1 &
SRV=$!
Xvfb ":$DNUM" -screen 0 1280x1024x24 > /dev/null 2>&1 &
XV=$!
trap 'kill $SRV $XV 2>/dev/null' EXIT
sleep 2
export DISPLAY=":$DNUM" SDL_AUDIODRIVER=dummy BRINEWATCH_SCORE_SERVER=$BASE
"$BUILD/game/brinewatch" --config-dir "$WORK/settings" > "$WORK/game.log" 2>&1 &
GAME=$!
sleep 4
focus_window
xdotool key Return; sleep 2; xdotool key Return; sleep 6
shot() { xwd -root -silent | convert xwd:- "$WORK/$1.png"; }
lum() { xwd -root -silent | convert xwd:- -crop 1x1+640+512 -format '%[fx:int(255*luminance)]' info:; }
shot 01-playing
START=$(date +%s)
xdotool keydown Control_R
for i in $(seq 1 300); do
  sleep 2
  [ "$(lum)" -gt 200 ] && break  # the name entry's light dialog face: the game is over
done
xdotool keyup Control_R
echo "game over after $(( $(date +%s) - START )) s"
shot 02-name-entry
xdotool type --delay 150 Tester; sleep 1; xdotool key Return; sleep 2
shot 03-send-question
SENT=$(date +%s.%N)
xdotool key Return; sleep 1
shot 04-after-send
# The score is in; wait for its replay's verdict.
for _ in $(seq 1 100); do
  curl -s "$BASE/scores.json" > "$WORK/table.json"
  grep -q '"proof":"\(proven\|not proven\)"' "$WORK/table.json" && break
  sleep 0.1
done
echo "verdict after $(echo "$(date +%s.%N) - $SENT" | bc) s (send question answered at $SENT)"
cat "$WORK/table.json"
curl -s "$BASE/cgi/version.pl?prg=Brinewatch&show&type=0" > "$WORK/table.html"
ID=$(grep -o '"id":[0-9]*' "$WORK/table.json" | head -1 | cut -d: -f2)
curl -s -o "$WORK/downloaded.bwr" "$BASE/cgi/replay?id=$ID"
cp "$WORK"/settings/replays/*-table.bwr "$WORK/kept.bwr" 2>/dev/null
cmp "$WORK/downloaded.bwr" "$WORK/kept.bwr" && echo "downloaded replay = the one kept in the player's folder"
xdotool key Escape; sleep 1; xdotool key Escape; sleep 1; xdotool key Return; sleep 2
kill $GAME 2>/dev/null; wait $GAME 2>/dev/null
"$BUILD/game/brinewatch-headless" --data-dir "$BUILD/game" --replay "$WORK/downloaded.bwr"
echo "headless exit $?"
# In the window, at eight times the recorded pace.
"$BUILD/game/brinewatch" --config-dir "$WORK/settings" --replay "$WORK/downloaded.bwr" > "$WORK/window-replay.json" 2>&1 &
RP=$!
sleep 3
focus_window
xdotool key space; sleep 0.3; xdotool key space; sleep 0.3; xdotool key space; sleep 2
shot 05-window-replay
wait $RP
echo "window exit $?"; cat "$WORK/window-replay.json"
grep -q '"proof":"proven"' "$WORK/table.json"
