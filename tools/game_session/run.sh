#!/bin/sh
# Plays one whole game through the headless runner: menu, new game, sail-in under the banner,
# sweeping fire with every weapon the bonuses bring, kills, lost lives, won levels, and the end
# (a natural "Game Over", or quitting through the confirmation dialog if the ship survives the
# script). Runs it twice and compares the state lines and the screenshots of both runs.
#   tools/game_session/run.sh [BUILD_DIR] [OUT_DIR]
set -eu
BUILD=${1:-build}
OUT=${2:-/tmp/game_session}
RUNNER=$(cd "$BUILD/game" && pwd)/brinewatch-headless
GAME_DIR=$(cd "$BUILD/game" && pwd)

script() {
    echo "frame 5 press RETURN        # intro -> main menu"
    echo "frame 10 press RETURN       # start a game"
    echo "+30 shot 01-sailin.png"
    echo "+70 shot 02-banner.png"
    f=260
    echo "frame $f down RCONTROL"
    i=0
    while [ $i -lt 60 ]; do
        # One sweep: turn right while sailing right, then left while sailing left; switch
        # weapons now and then (SPACE picks the next one with shots left).
        echo "frame $f down UP";      echo "frame $f down RIGHT"
        echo "frame $((f + 90)) up UP"; echo "frame $((f + 90)) up RIGHT"
        echo "frame $((f + 90)) down DOWN"; echo "frame $((f + 90)) down LEFT"
        echo "frame $((f + 180)) up DOWN"; echo "frame $((f + 180)) up LEFT"
        [ $((i % 3)) -eq 2 ] && echo "frame $((f + 180)) press SPACE"
        echo "frame $((f + 100)) state"
        [ $i -eq 6 ] && echo "frame $((f + 120)) shot 03-battle.png"
        [ $i -eq 25 ] && echo "frame $((f + 120)) shot 04-battle.png"
        [ $i -eq 45 ] && echo "frame $((f + 120)) shot 05-battle.png"
        f=$((f + 180))
        i=$((i + 1))
    done
    echo "frame $f up RCONTROL"
    # If the ship is still afloat, quit the game through its confirmation dialog.
    echo "+2 press ESCAPE"
    echo "+5 shot 06-quit-question.png"
    echo "+1 press RETURN"
    echo "+60 shot 07-game-over.png"
    echo "+300 shot 08-after.png"
    echo "+5 state"
}

mkdir -p "$OUT"
script > "$OUT/session.script"
for run in a b; do
    # Each run starts from the same files: a fresh copy of the game folder, no saved settings.
    rm -rf "$OUT/$run" "$OUT/dir-$run"
    mkdir -p "$OUT/$run"
    cp -r "$GAME_DIR" "$OUT/dir-$run"
    rm -f "$OUT/dir-$run/Config.cfg"
    "$RUNNER" --dir "$OUT/dir-$run" --shots "$OUT/$run" --frames 10 "$OUT/session.script" > "$OUT/$run/states.jsonl"
done
for run in a b; do sed "s|$OUT/$run/||" "$OUT/$run/states.jsonl" > "$OUT/$run/states.txt"; done
if cmp -s "$OUT/a/states.txt" "$OUT/b/states.txt" &&
   (cd "$OUT/a" && sha256sum *.png) | (cd "$OUT/b" && sha256sum -c --quiet -); then
    echo "identical runs: $(wc -l < "$OUT/a/states.jsonl") state lines, $(ls "$OUT/a"/*.png | wc -l) shots in $OUT/a"
else
    echo "the two runs differ" >&2
    exit 1
fi
