#!/usr/bin/env bash
# Soak: the sanitizer build of the headless runner on long random scripts (keys, clicks, wheel,
# focus, minimise, Alt+Return, clock jumps across the 32-bit wrap, name entry and saves) until
# SECONDS have passed. Reports frames run, sanitizer reports and peak memory (VmHWM) near the
# start and at the end. Usage: scripts/soak.sh RUNNER SECONDS
set -uo pipefail
runner=$(realpath "$1") seconds=$2
work=$(mktemp -d /tmp/brinewatch-soak.XXXXXX)
trap 'rm -rf "$work"' EXIT
# The game's data from beside the runner; settings in a scratch folder.
mkdir -p "$work/play"

# One random script of about FRAMES frames from SEED.
make_script() {
  awk -v seed="$1" -v frames="$2" '
  # A key that may have opened "Exit game?" is mostly followed by a No, so that one process
  # runs long enough for its memory to show growth; the rest still exit and start anew.
  function no_to_exit(k) {
    if ((k == "ESCAPE" || k == "RETURN" || k == "SPACE") && rand() < 0.95) { f += 1; printf "frame %d press N\n", f }
  }
  BEGIN {
    srand(seed)
    split("SPACE RETURN ESCAPE UP DOWN LEFT RIGHT P Y N A B C BACK LCONTROL TAB", keys, " ")
    f = 1
    while (f < frames) {
      f += 1 + int(rand() * 12)
      r = rand()
      if (r < 0.45) {
        k = keys[1 + int(rand() * 16)]
        printf "frame %d press %s\n", f, k
        no_to_exit(k)
      }
      else if (r < 0.55) { k = keys[1 + int(rand() * 7)]; printf "frame %d down %s\n", f, k; no_to_exit(k) }
      else if (r < 0.62) printf "frame %d up %s\n", f, keys[1 + int(rand() * 7)]
      else if (r < 0.72) printf "frame %d click %d %d\n", f, int(rand() * 800), int(rand() * 600)
      else if (r < 0.76) printf "frame %d move %d %d\n", f, int(rand() * 900) - 50, int(rand() * 700) - 50
      else if (r < 0.80) printf "frame %d wheel %d\n", f, (rand() < 0.1 ? 2147483647 : int(rand() * 7) - 3)
      else if (r < 0.82) printf "frame %d focus-lost\nframe %d focus-gained\n", f, f + 3
      else if (r < 0.84) printf "frame %d minimize\nframe %d restore\n", f, f + 5
      else if (r < 0.85) printf "frame %d alt RETURN\n", f
      else if (r < 0.87) printf "frame %d wait %d\n", f, (rand() < 0.2 ? 4294000000 : int(rand() * 5000))
      else if (r < 0.88) printf "frame %d goto 34\nframe %d press A\nframe %d press B\nframe %d press RETURN\n", f, f+2, f+4, f+6
      else if (r < 0.89) printf "frame %d goto 1\n", f
      else if (r < 0.90) printf "frame %d state\n", f
      else printf "frame %d press SPACE\n", f
    }
    printf "frame %d quit\n", frames
  }'
}

hwm() { awk '/VmHWM/ {print $2}' "/proc/$1/status" 2>/dev/null; }

start=$(date +%s)
end=$((start + seconds))
runs=0 frames=0 reports=0 first_hwm="" last_hwm="" failed=0
while [ "$(date +%s)" -lt "$end" ]; do
  seed=$((start + runs))
  make_script "$seed" 200000 >"$work/script.txt"
  # A small quarantine, so that peak memory follows the game's own use rather than ASan's.
  BRINEWATCH_SCORE_SERVER=http://127.0.0.1:9 \
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:quarantine_size_mb=16 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$runner" --config-dir "$work/play" --quiet --max-frames 200000 "$work/script.txt" >"$work/out.txt" 2>"$work/err.txt" &
  pid=$!
  sample=""
  while kill -0 "$pid" 2>/dev/null; do
    now=$(date +%s)
    [ "$now" -ge "$end" ] && kill -TERM "$pid" 2>/dev/null
    h=$(hwm "$pid")
    [ -n "$h" ] && sample=$h
    [ -z "$first_hwm" ] && [ -n "$h" ] && [ $((now - start)) -ge 5 ] && first_hwm=$h
    sleep 1
  done
  wait "$pid"
  rc=$?
  runs=$((runs + 1))
  last_hwm=$sample
  # The end line, or for a run stopped at the deadline the last state line.
  n=$(grep -o '"frame":[0-9]*' "$work/out.txt" | tail -1 | grep -o '[0-9]*$')
  frames=$((frames + ${n:-0}))
  r=$(grep -cE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$work/err.txt")
  reports=$((reports + r))
  if [ "$r" -gt 0 ] || { [ "$rc" -ne 0 ] && [ "$rc" -ne 143 ]; }; then
    failed=1
    cp "$work/script.txt" "soak-failed-$seed.txt"
    echo "run $runs (seed $seed) exit $rc; script kept as soak-failed-$seed.txt" >&2
    grep -m5 -E 'ERROR|runtime error|SUMMARY' "$work/err.txt" >&2
  fi
done
echo "soak: $((($(date +%s) - start))) s, $runs runs, $frames frames, $reports sanitizer reports," \
     "peak memory ${first_hwm:-?} kB near the start, ${last_hwm:-?} kB at the end"
exit $failed
