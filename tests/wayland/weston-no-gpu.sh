#!/bin/bash
# The game in a nested Weston that composites on the CPU (pixman) on a private Xvfb, with Mesa told
# to rasterise in software: the desktop of a machine without a GPU, or of a VM. Passes when the
# game shows its picture there (a screenshot of the compositor), names itself to the compositor
# by its desktop entry's id, and ends cleanly on SIGTERM.
#   tests/wayland/weston-no-gpu.sh GAME_EXE APP_ID
set -euo pipefail
GAME=$1 APP_ID=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
. "$(dirname "$0")/../lib/xvfb.sh"
for tool in Xvfb weston weston-screenshooter python3; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh check installs it)"
done

WORK=$(mktemp -d /tmp/brinewatch-weston.XXXXXX)
PIDS=()
cleanup() {
    for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT
show_logs() { for f in "$WORK"/*.log; do echo "--- $f"; tail -n 30 "$f"; done >&2; }

start_xvfb "$WORK" || { show_logs; fail "Xvfb did not start"; }
X_DISPLAY=$DISPLAY
unset DISPLAY

export XDG_RUNTIME_DIR="$WORK/runtime" XDG_CONFIG_HOME="$WORK/config"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# A plain green desktop without a panel: whatever is not green is a window.
mkdir -p "$XDG_CONFIG_HOME"
printf '[shell]\nbackground-color=0xff00ff00\npanel-position=none\n' > "$XDG_CONFIG_HOME/weston.ini"
# --debug lets the screenshot client in.
DISPLAY=$X_DISPLAY weston --backend=x11-backend.so --use-pixman --socket=brinewatch-test \
    --width=1024 --height=768 --idle-time=0 --debug > "$WORK/weston.log" 2>&1 &
PIDS+=($!)
wait_for 20 test -S "$XDG_RUNTIME_DIR/brinewatch-test" || { show_logs; fail "Weston did not start"; }
export WAYLAND_DISPLAY=brinewatch-test


# A screenshot of the compositor's output in $WORK/shot.png.
shoot() {
    rm -rf "$WORK/shot" && mkdir "$WORK/shot"
    (cd "$WORK/shot" && weston-screenshooter) || return 1
    mv "$WORK"/shot/*.png "$WORK/shot.png"
}
# How many pixels of the last screenshot are not the desktop's green.
not_green() {
    python3 - "$WORK/shot.png" <<'PY'
import struct, sys, zlib

data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n"
pos, idat = 8, b""
while pos < len(data):
    length, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    if kind == b"IHDR":
        width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        assert depth == 8 and colour in (2, 6) and interlace == 0, "unexpected PNG layout"
        bpp = 3 if colour == 2 else 4
    elif kind == b"IDAT":
        idat += body
    pos += 12 + length
raw, stride, prev, count = zlib.decompress(idat), width * bpp, bytearray(width * bpp), 0
for y in range(height):
    kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - bpp] if i >= bpp else 0
        b, c = prev[i], prev[i - bpp] if i >= bpp else 0
        if kind == 1: line[i] = (line[i] + a) & 255
        elif kind == 2: line[i] = (line[i] + b) & 255
        elif kind == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif kind == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    count += sum(1 for x in range(0, stride, bpp) if line[x:x + 3] != b"\x00\xff\x00")
    prev = line
print(count)
PY
}
desktop_shown() { shoot && [ "$(not_green)" -lt 1000 ]; }
wait_for 20 desktop_shown || { show_logs; fail "the desktop was not drawn"; }

# WAYLAND_DEBUG shows the requests the game sends, app_id among them.
SDL_VIDEODRIVER=wayland SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 WAYLAND_DEBUG=client \
    "$GAME" --config-dir "$WORK/settings" --timing > "$WORK/game-out.log" 2> "$WORK/game.log" &
GAME_PID=$!
PIDS+=($GAME_PID)
wait_for 60 grep -q "first frame" "$WORK/game.log" || { show_logs; fail "the game showed no first frame"; }
grep "timing: .* renderer " "$WORK/game.log" | sed 's/.*renderer /shown through: /'
grep -q "set_app_id(\"$APP_ID\")" "$WORK/game.log" || fail "the window's app_id is not $APP_ID"
# The 800 x 600 window, most of it on the 1024 x 768 desktop, once the compositor repaints.
game_shown() { shoot && [ "$(not_green)" -gt 400000 ]; }
wait_for 10 game_shown || { show_logs; fail "the game's picture is not on the screen ($(not_green) pixels)"; }
[ -z "${KEEP_SHOT:-}" ] || cp "$WORK/shot.png" "$KEEP_SHOT"  # to look at it

kill -TERM $GAME_PID
code=0
wait_for 10 bash -c "! kill -0 $GAME_PID 2>/dev/null" || fail "the game did not end on SIGTERM"
wait $GAME_PID || code=$?
[ $code -eq 0 ] || { show_logs; fail "the game exited with $code"; }
echo "Weston without a GPU OK"
