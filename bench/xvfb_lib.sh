# Sourced by the benchmarks that run the game in a window: a scratch folder and background
# processes that all go when the script ends, however it ends, and a private Xvfb.

# bench_begin NAME: WORK is a fresh scratch folder and PIDS the processes to end; a script that
# must undo more on exit defines bench_on_exit.
bench_begin() {
    WORK=$(mktemp -d "/tmp/brinewatch-$1.XXXXXX")
    PIDS=()
    trap bench_end EXIT
}

bench_end() {
    if declare -F bench_on_exit >/dev/null; then bench_on_exit || true; fi
    for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$WORK"
}

# bench_xvfb DISPLAY_NUMBER: an Xvfb of its own, and DISPLAY set to it; no sound card here, so
# SDL's dummy audio driver unless one is chosen.
bench_xvfb() {
    Xvfb ":$1" -screen 0 1280x1024x24 -noreset >/dev/null 2>&1 &
    PIDS+=($!)
    sleep 1.5
    export DISPLAY=":$1" SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
}

# bench_window SECONDS LOG [ARG...]: the game copied into WORK started with ARGs and the settings
# in WORK, its output in LOG, given SECONDS to open its window, which then gets the keyboard;
# WIN_PID is its process and WIN its window.
bench_window() {
    local wait=$1 log=$2
    shift 2
    "$WORK/game/brinewatch" --config-dir "$WORK/settings" "$@" >"$log" 2>&1 &
    WIN_PID=$!
    PIDS+=($WIN_PID)
    sleep "$wait"
    WIN=$(xdotool search --name Brinewatch | head -1)
    xdotool windowactivate "$WIN" 2>/dev/null || true
    xdotool windowfocus "$WIN" 2>/dev/null || true
}

# bench_game BUILD_DIR: a copy of the built game folder in WORK, started with fresh settings and
# taken past its intro; GAME is its process and WIN its window.
bench_game() {
    cp -r "$1/game" "$WORK/game"
    rm -f "$WORK/game/Config.cfg"
    bench_window 1.5 "$WORK/game.log"
    GAME=$WIN_PID
    # A key skips the falling titles (about 2.5 s from the start); the slide after them takes
    # no keys and would swallow it.
    xdotool key Return
    sleep 1.5
}
