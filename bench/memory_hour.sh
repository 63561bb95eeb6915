#!/bin/bash
# Resident memory of the game in a window over a long stretch of play: the game runs under Xvfb and
# keeps playing (fire held, a new game after each game over, high-score names entered, sending
# declined), its RSS sampled every INTERVAL seconds into a CSV. Prints the first and last samples, the
# peak and the least-squares slope over the run after the first five minutes, in MB per hour.
#   bench/memory_hour.sh [BUILD_DIR] [DISPLAY_NUMBER] [MINUTES] [INTERVAL_S] [CSV]
# Needs Xvfb and xdotool.
set -eu
BUILD=$(cd "${1:-build}" && pwd)
DISP=${2:-99}
MINUTES=${3:-60}
INTERVAL=${4:-10}
CSV=${5:-memory_hour.csv}
. "$(dirname "$0")/xvfb_lib.sh"
bench_on_exit() { xdotool keyup Control_R 2>/dev/null; }
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
bench_begin memory

bench_xvfb "$DISP"
bench_game "$BUILD"

rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }

# The player: keys that do nothing in play move the menus on. In play, Return and N are ignored; on
# the main menu the pointer rests on "New game" (a button under the pointer is the chosen one) and
# Return starts a game; on the name entry N is typed and Return says OK; on the sending question N
# says no. In play the pointer's moves sail the ship and aim.
play() {
    while kill -0 "$GAME" 2>/dev/null; do
        xdotool keydown Control_R; sleep 2.5; xdotool keyup Control_R
        xdotool key n; sleep 0.2
        xdotool mousemove --window "$WIN" 300 188; sleep 0.2
        xdotool key Return; sleep 0.3
    done
}
play &
PIDS+=($!)

echo "seconds,rss_kb" >"$CSV"
START=$(date +%s)
END=$((START + MINUTES * 60))
while [ "$(date +%s)" -lt "$END" ]; do
    if ! kill -0 "$GAME" 2>/dev/null; then
        echo "the game stopped after $(($(date +%s) - START)) s; its log:" >&2
        cat "$WORK/game.log" >&2
        exit 1
    fi
    echo "$(($(date +%s) - START)),$(rss_kb "$GAME")" >>"$CSV"
    sleep "$INTERVAL"
done

awk -F, 'NR > 1 {
    n++; t[n] = $1; r[n] = $2 / 1024; if (r[n] > peak) peak = r[n]
} END {
    for (i = 1; i <= n; i++) if (t[i] >= 300) { m++; sx += t[i]; sy += r[i]; sxx += t[i] * t[i]; sxy += t[i] * r[i] }
    slope = (m > 1 && m * sxx != sx * sx) ? (m * sxy - sx * sy) / (m * sxx - sx * sx) * 3600 : 0
    printf "samples %d over %d s: first %.1f MB, last %.1f MB, peak %.1f MB\n", n, t[n], r[1], r[n], peak
    printf "slope after the first 5 minutes: %+.2f MB per hour\n", slope
}' "$CSV"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
