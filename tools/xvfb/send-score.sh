#!/bin/bash
# The real game under Xvfb, driven by xdotool: sweeping fire until the name entry, the name
# "Tester", Ok, Yes to sending; the score must reach a score server started here.
#   tools/xvfb/send-score.sh [BUILD_DIR] [WORK_DIR]   (needs Xvfb, xdotool, x11-apps, imagemagick)
set -u
. "$(dirname "$0")/window_lib.sh"
need_window_tools
BUILD=$(cd "${1:-build}" && pwd)
WORK=${2:-/tmp/brinewatch-xvfb}
mkdir -p "$WORK"
rm -rf $WORK/game $WORK/settings && cp -r $BUILD/game $WORK/game && rm -f $WORK/game/Config.cfg
rm -f $WORK/scores.sqlite*
$BUILD/server/brinewatch-score-server --port 8642 --db $WORK/scores.sqlite > $WORK/server.log 2>&1 &
SRV=$!
Xvfb :95 -screen 0 1280x1024x24 > /dev/null 2>&1 &
XV=$!
sleep 2
export DISPLAY=:95 SDL_AUDIODRIVER=dummy
$WORK/game/brinewatch --config-dir $WORK/settings > $WORK/game.log 2>&1 &
GAME=$!
sleep 4
focus_window
echo "window $WIN"
xdotool key Return; sleep 1; xdotool key Return; sleep 6
xwd -root -silent | convert xwd:- $WORK/01-game.png
xdotool keydown Control_R
for i in $(seq 1 ${SWEEPS:-120}); do
  xdotool keydown Up keydown Right; sleep 1.4; xdotool keyup Up keyup Right
  xdotool keydown Down keydown Left; sleep 1.4; xdotool keyup Down keyup Left
  [ $i -eq 10 ] && xwd -root -silent | convert xwd:- $WORK/02-battle.png
  # The name entry's light dialog face in the middle of the picture ends the game part.
  lum=$(xwd -root -silent | convert xwd:- -crop 1x1+640+512 -format '%[fx:int(255*luminance)]' info:)
  [ "$lum" -gt 200 ] && { echo "name entry after $i sweeps"; break; }
done
xdotool keyup Control_R
xwd -root -silent | convert xwd:- $WORK/04-name-entry.png
xdotool type --delay 150 Tester; sleep 1; xdotool key Return; sleep 2
xwd -root -silent | convert xwd:- $WORK/05-send-question.png
xdotool key Return; sleep 4
xwd -root -silent | convert xwd:- $WORK/06-after-send.png
curl -s "http://127.0.0.1:8642/cgi/version.pl?prg=Brinewatch&show&type=0" > $WORK/table.html
xdotool key Escape; sleep 1; xdotool key Escape; sleep 1; xdotool key Return; sleep 2
kill $GAME 2>/dev/null; wait $GAME 2>/dev/null
echo "game exit: $?"; ls -l $WORK/settings/Config.cfg
kill $SRV $XV
grep -o '<tr><td.*' $WORK/table.html
grep -q "<td>Tester</td>" $WORK/table.html
