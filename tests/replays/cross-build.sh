#!/bin/bash
# Honest games of several builds, proven by one score server, and the same frames everywhere.
#   tests/replays/cross-build.sh [--frames N] [--update] [--or-skip] SERVER_BUILD [BUILD...]
# SERVER_BUILD is a tree with the score server (the Release one); it plays too. Every BUILD needs
# the headless runner, the replay bot and the game's data:
#   cmake --build BUILD --target brinewatch-headless replay-bot gen_pack_data brinewatch_fonts
# 1. Each build's replay bot plays about N frames (default 900) in a session of the server (so
#    with the server's seed) and sends its score and replay; the server re-runs each, and every
#    one must end proven.
# 2. Each build's headless runner plays one script offline; every build must play it to the same
#    frames, and the server's checker must reproduce it.
# 3. Every build plays every replay (those, and the known-good ones beside this script) with
#    --frame-hash: all builds must draw the same frames, the known-good ones those of
#    expected.txt.
# A difference is a determinism fault of the build that differs (floating point, uninitialised
# memory, iteration order, undefined behaviour). Exit 0: all proven and alike; 1: a difference,
# printed; 2: usage, or a program missing. --update first builds those targets in every BUILD
# but the first; --or-skip exits 77 instead of 2 when clang is not installed or a BUILD is not
# there (the CTest test). KEEP=1 keeps the work folder.
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
FRAMES=900
UPDATE=
MISSING=2
while [ $# -gt 0 ]; do
  case "$1" in
    --frames) FRAMES=$2; shift 2 ;;
    --update) UPDATE=1; shift ;;
    --or-skip) MISSING=77; shift ;;
    *) break ;;
  esac
done
if [ $# -lt 1 ]; then
  echo "usage: $0 [--frames N] [--update] [--or-skip] SERVER_BUILD [BUILD...]" >&2
  exit 2
fi
TARGETS="brinewatch-headless replay-bot gen_pack_data brinewatch_fonts"
if [ $MISSING -eq 77 ] && ! command -v clang++ > /dev/null; then
  echo "skipped: clang is not installed"
  exit 77
fi
BUILDS=()
for b in "$@"; do
  d=$(cd "$b" 2> /dev/null && pwd) || { echo "$0: no build folder $b (make cross-build makes them)" >&2; exit $MISSING; }
  if [ -n "$UPDATE" ] && [ ${#BUILDS[@]} -gt 0 ]; then
    cmake --build "$d" --target $TARGETS > "$d/cross-build-update.log" 2>&1 ||
      { echo "$0: cannot build $b: see $d/cross-build-update.log" >&2; exit 2; }
  fi
  for f in game/brinewatch-headless tools/replay_bot/replay-bot game/Data/Data.pp; do
    [ -e "$d/$f" ] || { echo "$0: $b has no $f (cmake --build $b --target $TARGETS)" >&2; exit $MISSING; }
  done
  BUILDS+=("$d")
done
SERVER=${BUILDS[0]}/server/brinewatch-score-server
[ -x "$SERVER" ] || { echo "$0: ${BUILDS[0]} has no score server (BRINEWATCH_BUILD_SERVER=ON)" >&2; exit 2; }
WORK=$(mktemp -d /tmp/cross-build-XXXXXX)
SERVER_PID=
cleanup() {
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2> /dev/null && wait "$SERVER_PID" 2> /dev/null
  if [ -n "${KEEP:-}" ]; then echo "work folder: $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT
FAILED=0
fail() { echo "DIFFERENT: $*"; FAILED=1; }
label() { echo "$1" | sed "s|^$(dirname "${BUILDS[0]}")/||"; }

# The same game data everywhere: a replay names its sprite pack by hash, and the server does not
# re-run a game made with another.
for b in "${BUILDS[@]:1}"; do
  cmp -s "${BUILDS[0]}/game/Data/Data.pp" "$b/game/Data/Data.pp" ||
    fail "$(label "$b"): its sprite pack is not the server's: its games would be 'not checked'"
done

# The server, on a free port, with limits wide enough for one address playing for every build.
"$SERVER" --port 0 --db "$WORK/scores.sqlite" --game-data "${BUILDS[0]}/game" --access-log off --rate 1000 \
  --version-rate 1000 > "$WORK/server.out" 2> "$WORK/server.log" &
SERVER_PID=$!
PORT=
for _ in $(seq 100); do
  PORT=$(sed -n 's|^brinewatch-score-server: http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$WORK/server.out")
  [ -n "$PORT" ] && break
  sleep 0.1
done
[ -n "$PORT" ] || { echo "$0: the score server did not start:" >&2; cat "$WORK/server.log" >&2; exit 2; }
get() {  # PATH: the body of a GET (no curl needed)
  exec 3<> "/dev/tcp/127.0.0.1/$PORT" || return 1
  printf 'GET %s HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' "$1" >&3
  sed '1,/^\r$/d' <&3
  exec 3<&-
}

# 1 and 2: the bots, all at once (each waits out its game's length on the wall clock), and the
# scripted games.
{
  echo "frame 5 press RETURN       # the intro"
  echo "frame 10 press RETURN      # a new game"
  echo "frame 200 down RCONTROL"
  f=200
  for i in $(seq 0 7); do
    echo "frame $f down UP";          echo "frame $f down RIGHT"
    echo "frame $((f + 90)) up UP";   echo "frame $((f + 90)) up RIGHT"
    echo "frame $((f + 90)) down DOWN"; echo "frame $((f + 90)) down LEFT"
    echo "frame $((f + 180)) up DOWN"; echo "frame $((f + 180)) up LEFT"
    [ $((i % 3)) -eq 2 ] && echo "frame $((f + 180)) press SPACE"
    f=$((f + 180))
  done
  echo "frame $f up RCONTROL"
  echo "+2 press ESCAPE"
  echo "+5 press RETURN             # yes, end the game"
  echo "+100 quit"
} > "$WORK/play.script"
BOT_PIDS=()
for i in "${!BUILDS[@]}"; do
  b=${BUILDS[$i]}
  BRINEWATCH_SCORE_SERVER=http://127.0.0.1:$PORT "$b/tools/replay_bot/replay-bot" --data-dir "$b/game" \
    --out "$WORK/bot$i.bwr" --frames "$FRAMES" --send --name "Build$i" > "$WORK/bot$i.log" 2>&1 &
  BOT_PIDS+=($!)
done
for i in "${!BUILDS[@]}"; do
  b=${BUILDS[$i]}
  "$b/game/brinewatch-headless" --data-dir "$b/game" --config-dir "$WORK/script$i" --quiet "$WORK/play.script" \
    > /dev/null 2> "$WORK/script$i.log" || fail "$(label "$b"): the scripted game failed: $(cat "$WORK/script$i.log")"
  kept=$(ls "$WORK/script$i/replays/"*.bwr 2> /dev/null | head -1)
  [ -n "$kept" ] && mv "$kept" "$WORK/script$i.bwr" || fail "$(label "$b"): the scripted game kept no replay"
done
for i in "${!BUILDS[@]}"; do
  wait "${BOT_PIDS[$i]}" || fail "$(label "${BUILDS[$i]}"): the bot's game was not sent: $(cat "$WORK/bot$i.log")"
done

# The server's verdicts: wait until none is pending, then every bot's score must be proven.
for _ in $(seq 600); do
  get "/scores.json?proven=0" > "$WORK/unproven.json"
  grep -q '"proof":"pending"' "$WORK/unproven.json" || break
  sleep 0.5
done
get "/scores.json" > "$WORK/proven.json"
for i in "${!BUILDS[@]}"; do
  [ -f "$WORK/bot$i.bwr" ] || continue
  if grep -qi "\"name\":\"Build$i\"" "$WORK/proven.json"; then
    echo "proven: $(label "${BUILDS[$i]}")'s game ($(sed 's|.*: ||' "$WORK/bot$i.log"))"
  else
    fail "$(label "${BUILDS[$i]}")'s game is not proven: $(grep -io "{[^{}]*\"name\":\"Build$i\"[^{}]*}" "$WORK/unproven.json")"
  fi
done

# 3: every replay in every build.
REPLAYS=("$WORK"/bot*.bwr "$WORK"/script*.bwr "$HERE"/*.bwr)
hashes() {  # REPLAY BUILD: "matched score frames frameHash" as that build plays it
  "$2/game/brinewatch-headless" --data-dir "$2/game" --replay "$1" --frame-hash 2> /dev/null |
    sed -n 's|.*"matched":\([a-z]*\),"score":\([0-9-]*\),"level":[0-9]*,"frames":\([0-9]*\),.*"frameHash":"\([0-9a-f]*\)".*|\1 \2 \3 \4|p'
}
for r in "${REPLAYS[@]}"; do
  [ -f "$r" ] || continue
  name=$(basename "$r")
  alike=1
  first=$(hashes "$r" "${BUILDS[0]}")
  case "$first" in
    true\ *) ;;
    *) fail "$name: $(label "${BUILDS[0]}") does not reproduce it (${first:-no result})"; alike=0 ;;
  esac
  want=$(awk -v f="$name" '$1 == f { print $5 }' "$HERE/expected.txt")
  if [ -n "$want" ] && [ "${first##* }" != "$want" ]; then
    fail "$name: frame hash ${first##* }, expected.txt says $want"
    alike=0
  fi
  for b in "${BUILDS[@]:1}"; do
    other=$(hashes "$r" "$b")
    if [ "$other" != "$first" ]; then
      fail "$name: $(label "$b") plays it as '${other:-no result}', $(label "${BUILDS[0]}") as '$first'"
      alike=0
    fi
  done
  [ $alike -eq 1 ] && echo "alike in ${#BUILDS[@]} builds: $name (reproduced, score, frames, frame hash: $first)"
done
# The scripted games are one game: every build must have played it alike.
for i in "${!BUILDS[@]}"; do
  [ -f "$WORK/script$i.bwr" ] || continue
  [ "$(hashes "$WORK/script$i.bwr" "${BUILDS[0]}")" = "$(hashes "$WORK/script0.bwr" "${BUILDS[0]}")" ] ||
    fail "$(label "${BUILDS[$i]}") played the script to other frames than $(label "${BUILDS[0]}")"
  got=$("$SERVER" --check-replay --game-data "${BUILDS[0]}/game" < "$WORK/script$i.bwr")
  case "$got" in reproduced\ *) ;; *) fail "script$i.bwr: the server's checker says '$got'" ;; esac
done
[ $FAILED -eq 0 ] && echo "all ${#BUILDS[@]} builds alike; every game sent was proven"
exit $FAILED
