#!/bin/bash
# CPU time of the game in a window against two floors, each counted with the X server's share:
# a bare SDL program showing an 800 x 600 picture 64 times a second through SDL's software
# renderer (a texture, a copy, a present: what an SDL game without a GPU does), and the same
# through the window's surface (the cheapest way SDL offers, the one the game takes where SDL
# would use its software renderer). All run under one Xvfb, one at a time, the others stopped,
# so the server's time belongs to the one running. Scenes: the main menu, play on level 1 with
# the trigger held, and the recorded game tests/replays/level6.bwr watched in the window, which
# climbs from level 1 to level 6 (slices of SECONDS in order). Each figure is the median and the
# range of RUNS measurements of SECONDS, with the machine's load before and after.
#   bench/present_cpu.sh [BUILD_DIR] [DISPLAY_NUMBER] [SECONDS] [RUNS]
# SHOTS=/tmp/present saves a screenshot of each scene (/tmp/present-menu.png, -play.png...).
# Needs Xvfb, xdotool, a C compiler and SDL's headers. SDL_RENDER_DRIVER=opengl in the
# environment measures the game on the GL renderer instead.
set -eu
BUILD=$(cd "${1:-build}" && pwd)
DISP=${2:-99}
SECS=${3:-10}
RUNS=${4:-5}
REPLAY=$(cd "$(dirname "$0")/../tests/replays" && pwd)/level6.bwr
. "$(dirname "$0")/xvfb_lib.sh"
bench_begin present
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"

cc -O2 -x c - -o "$WORK/floor" $(pkg-config --cflags --libs sdl2) <<'EOF'
#include <SDL.h>
#include <stdlib.h>
#include <string.h>
/* floor surface|renderer SECONDS */
int main(int argc, char** argv) {
    const int viaRenderer = argc > 1 && strcmp(argv[1], "renderer") == 0;
    const double seconds = argc > 2 ? atof(argv[2]) : 10;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* w = SDL_CreateWindow(viaRenderer ? "floor renderer" : "floor surface", 0, 0, 800, 600, 0);
    if (!w) return 1;
    SDL_Renderer* r = NULL;
    SDL_Texture* t = NULL;
    if (viaRenderer) {
        r = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
        t = r ? SDL_CreateTexture(r, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, 800, 600) : NULL;
        if (!t) return 1;
    }
    static Uint32 frame[800 * 600];
    for (int i = 0; i < 800 * 600; ++i) frame[i] = (Uint32)(i * 2654435761u) & 0xFFFFFF;
    const Uint64 freq = SDL_GetPerformanceFrequency(), start = SDL_GetPerformanceCounter();
    Uint64 next = start;
    while ((double)(SDL_GetPerformanceCounter() - start) / freq < seconds) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {}
        if (viaRenderer) {
            SDL_UpdateTexture(t, NULL, frame, 800 * 4);
            SDL_RenderCopy(r, t, NULL, NULL);
            SDL_RenderPresent(r);
        } else {
            SDL_Surface* s = SDL_GetWindowSurface(w);
            if (s) {
                for (int y = 0; y < 600; ++y) memcpy((Uint8*)s->pixels + y * s->pitch, frame + y * 800, 800 * 4);
                SDL_UpdateWindowSurface(w);
            }
        }
        next += freq / 64;
        const Uint64 now = SDL_GetPerformanceCounter();
        if (next > now) SDL_Delay((Uint32)((next - now) * 1000 / freq));
        else if (now - next > freq / 8) next = now;  /* after a stop: no burst to catch up */
    }
    SDL_Quit();
    return 0;
}
EOF

bench_xvfb "$DISP"
XSERVER=${PIDS[-1]}
LONG=$((RUNS * SECS * 6 + 600))
"$WORK/floor" surface "$LONG" &
SURFACE=$!
PIDS+=($SURFACE)
"$WORK/floor" renderer "$LONG" &
RENDERER=$!
PIDS+=($RENDERER)
sleep 1.5
kill -STOP "$SURFACE" "$RENDERER"
# A game without the keyboard pauses: it is started after the floors, whose windows took it.
bench_game "$BUILD"

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rss_mb() { awk '/^VmRSS/ {printf "%.1f", $2 / 1024}' "/proc/$1/status"; }
HZ=$(getconf CLK_TCK)

# Prints "program% server%" of a core over SECS seconds for the running process.
measure() {
    local p0 x0 p1 x1
    p0=$(ticks "$1"); x0=$(ticks "$XSERVER")
    sleep "$SECS"
    p1=$(ticks "$1"); x1=$(ticks "$XSERVER")
    awk -v p=$((p1 - p0)) -v x=$((x1 - x0)) -v s="$SECS" -v hz="$HZ" \
        'BEGIN { printf "%.1f %.1f\n", 100 * p / hz / s, 100 * x / hz / s }'
}

# summary NAME FILE: median and range of the program, the server and both, from lines "p x".
summary() {
    sort -n -k1 "$2" | awk -v name="$1" '
        { p[NR] = $1; x[NR] = $2; t[NR] = $1 + $2 }
        function median(a, n,   i, j, v, s) {
            for (i = 1; i <= n; i++) s[i] = a[i]
            for (i = 2; i <= n; i++) { v = s[i]; for (j = i - 1; j > 0 && s[j] > v; j--) s[j + 1] = s[j]; s[j + 1] = v }
            return n % 2 ? s[(n + 1) / 2] : (s[n / 2] + s[n / 2 + 1]) / 2
        }
        function lo(a, n,   i, m) { m = a[1]; for (i = 2; i <= n; i++) if (a[i] < m) m = a[i]; return m }
        function hi(a, n,   i, m) { m = a[1]; for (i = 2; i <= n; i++) if (a[i] > m) m = a[i]; return m }
        END {
            printf "%-22s %5.1f %% (%.1f-%.1f) + X server %5.1f %% (%.1f-%.1f) = %5.1f %% of a core, %d runs\n",
                name, median(p, NR), lo(p, NR), hi(p, NR), median(x, NR), lo(x, NR), hi(x, NR), median(t, NR), NR
        }'
}

shot() { if [ -n "${SHOTS:-}" ] && command -v import >/dev/null; then import -window root "$SHOTS-$1.png"; fi; }

# run NAME PID: RUNS measurements of PID alone.
run() {
    local name=$1 pid=$2 i
    : >"$WORK/$name.txt"
    kill -CONT "$pid"
    sleep 1
    for i in $(seq 1 "$RUNS"); do measure "$pid" >>"$WORK/$name.txt"; done
    [ "$pid" = "$GAME" ] && shot "$name"
    kill -STOP "$pid"
    summary "$name" "$WORK/$name.txt"
}

kill -STOP "$GAME"
run "floor: renderer" "$RENDERER"
run "floor: window surface" "$SURFACE"
run "game: menu" "$GAME"
echo "game: resident in the menu $(rss_mb "$GAME") MB"
kill -CONT "$GAME"
xdotool key Return   # new game
sleep 4
xdotool keydown Control_R
run "game: play, level 1" "$GAME"
kill -CONT "$GAME"
xdotool keyup Control_R
echo "game: resident in play $(rss_mb "$GAME") MB"
kill "$GAME" 2>/dev/null || true

# The recorded game in the window, slice after slice until it ends: levels 1 to 6 in order.
bench_window 2 "$WORK/replay.log" --replay "$REPLAY"
WATCH=$WIN_PID
: >"$WORK/replay.txt"
slices=""
# 15,792 frames at 64 a second: about 250 s, and never more than 400.
for _ in $(seq 1 $((400 / SECS))); do
    kill -0 "$WATCH" 2>/dev/null && [ "$(awk '{print $3}' "/proc/$WATCH/stat")" != Z ] || break
    line=$(measure "$WATCH" 2>/dev/null) || break
    kill -0 "$WATCH" 2>/dev/null || break
    echo "$line" >>"$WORK/replay.txt"
    slices="$slices $(echo "$line" | awk '{printf "%.0f", $1 + $2}')"
done
echo "replay slices of ${SECS} s, game + X server, % of a core:$slices"
summary "game: replay, levels 1-6" "$WORK/replay.txt"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
