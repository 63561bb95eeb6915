#!/bin/bash
# CPU time of the game against the floor: a bare SDL program that shows an 800 x 600 picture 64
# times a second the cheapest way SDL offers (the window surface, no framebuffer acceleration).
# Both run side by side under one Xvfb, so both see the same machine; first with the game in the
# main menu, then in play with the trigger held. Also the game's resident memory in the menu.
#   bench/present_cpu.sh [BUILD_DIR] [DISPLAY_NUMBER] [SECONDS]
# SHOTS=/tmp/present saves a screenshot of each run (/tmp/present-menu.png, -play.png).
# Needs Xvfb, xdotool, a C compiler and SDL's headers. SDL_RENDER_DRIVER=opengl in the
# environment measures the game on the GL renderer instead.
set -eu
BUILD=$(cd "${1:-build}" && pwd)
DISP=${2:-99}
SECS=${3:-10}
. "$(dirname "$0")/xvfb_lib.sh"
bench_begin present

cc -O2 -x c - -o "$WORK/floor" $(pkg-config --cflags --libs sdl2) <<'EOF'
#include <SDL.h>
#include <stdlib.h>
#include <string.h>
int main(int argc, char** argv) {
    const double seconds = argc > 1 ? atof(argv[1]) : 10;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* w = SDL_CreateWindow("floor", 0, 0, 800, 600, 0);
    if (!w) return 1;
    static Uint32 frame[800 * 600];
    for (int i = 0; i < 800 * 600; ++i) frame[i] = (Uint32)(i * 2654435761u) & 0xFFFFFF;
    const Uint64 freq = SDL_GetPerformanceFrequency(), start = SDL_GetPerformanceCounter();
    Uint64 next = start;
    while ((double)(SDL_GetPerformanceCounter() - start) / freq < seconds) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {}
        SDL_Surface* s = SDL_GetWindowSurface(w);
        if (s) {
            for (int y = 0; y < 600; ++y) memcpy((Uint8*)s->pixels + y * s->pitch, frame + y * 800, 800 * 4);
            SDL_UpdateWindowSurface(w);
        }
        next += freq / 64;
        const Uint64 now = SDL_GetPerformanceCounter();
        if (next > now) SDL_Delay((Uint32)((next - now) * 1000 / freq));
    }
    SDL_Quit();
    return 0;
}
EOF

bench_xvfb "$DISP"
bench_game "$BUILD"

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rss_mb() { awk '/^VmRSS/ {printf "%.1f", $2 / 1024}' "/proc/$1/status"; }
HZ=$(getconf CLK_TCK)

# One floor beside the game for both runs. Its window takes the keyboard when it opens, and a game
# without the keyboard pauses: the game gets it back before anything is measured.
"$WORK/floor" $((2 * SECS + 20)) &
FLOOR=$!
PIDS+=($FLOOR)
sleep 1
xdotool windowfocus "$WIN" 2>/dev/null || true
sleep 0.5

# Prints "game% floor% ratio" over SECS seconds; SHOT names a screenshot taken half-way, to see
# what was measured.
side_by_side() {
    local g0 f0 g1 f1
    g0=$(ticks "$GAME"); f0=$(ticks "$FLOOR")
    sleep "$((SECS / 2))"
    if [ -n "${SHOTS:-}" ] && command -v import >/dev/null; then import -window root "$SHOTS-$1.png"; fi
    sleep "$((SECS - SECS / 2))"
    g1=$(ticks "$GAME"); f1=$(ticks "$FLOOR")
    awk -v g=$((g1 - g0)) -v f=$((f1 - f0)) -v s="$SECS" -v hz="$HZ" 'BEGIN {
        gp = 100 * g / hz / s; fp = 100 * f / hz / s;
        printf "%.1f %% of a core, floor %.1f %%, ratio %s\n", gp, fp, (f > 0 ? sprintf("%.2f", g / f) : "n/a") }'
}

echo "menu: game $(side_by_side menu)"
echo "menu: resident $(rss_mb "$GAME") MB"
xdotool key Return   # new game
sleep 4
xdotool keydown Control_R
echo "play: game $(side_by_side play)"
xdotool keyup Control_R
echo "play: resident $(rss_mb "$GAME") MB"
