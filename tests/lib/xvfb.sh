# Sourced by the tests and benchmarks that need an X server of their own.

# wait_for SECONDS COMMAND...: true once the command succeeds, tried every 0.2 s until then.
wait_for() {
    local until=$((SECONDS + $1)); shift
    until "$@"; do
        [ $SECONDS -lt $until ] || return 1
        sleep 0.2
    done
}

# start_xvfb FOLDER [SCREEN]: a private Xvfb on a display number it picks itself, DISPLAY set to
# it, its pid added to PIDS and its log in FOLDER/xvfb.log. -noreset: Xvfb otherwise resets each
# time its last client leaves, and a client that connects during the reset is turned away; a
# script that polls with xwininfo between two runs of the game would lose the second window.
start_xvfb() {
    local folder=$1 screen=${2:-1280x1024x24} fd
    exec {fd}> "$folder/display"
    Xvfb -displayfd "$fd" -screen 0 "$screen" -nolisten tcp -noreset > "$folder/xvfb.log" 2>&1 &
    PIDS+=($!)
    exec {fd}>&-
    wait_for 20 test -s "$folder/display" || return 1
    export DISPLAY=":$(cat "$folder/display")"
}
