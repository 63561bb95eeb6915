#!/bin/bash
# Key-to-sound latency of the game under Xvfb: keys sent through XTest at random moments, each
# matched with the first mixed block of the sound it plays (the game's --timing lines, read on
# the same monotonic clock), so the wait for the loop to see the key, for the game's frame and
# for the mixer's next callback are all in it. Prints median and worst per scene, the audio
# device's buffer, and its callbacks' timing: underruns are callbacks more than two buffers apart.
#   menu: Down and Up move the choice, which clicks at once;
#   play: Ctrl fires, at the game's next frame (64 a second); an enemy's shot in the same
#         window would be taken for ours, so play is measured early in the first level.
#   bench/sound_latency.sh [BUILD_DIR] [DISPLAY_NUMBER] [PRESSES] [LOAD]
# LOAD busy processes (yes >/dev/null) run beside the game, to look for underruns under load.
# Needs Xvfb, xdotool and libXtst. Without a sound card SDL_AUDIODRIVER=dummy (the default
# here): its thread calls the mixer on its own timer, one buffer's time apart.
set -eu
BUILD=$(cd "${1:-build}" && pwd)
DISP=${2:-99}
PRESSES=${3:-40}
LOAD=${4:-0}
. "$(dirname "$0")/xvfb_lib.sh"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
bench_begin latency
bench_xvfb "$DISP"
for _ in $(seq 1 "$LOAD"); do
    yes >/dev/null &
    PIDS+=($!)
done
cp -r "$BUILD/game" "$WORK/game"

python3 - "$WORK" "$PRESSES" <<'PY'
import ctypes, os, random, re, signal, statistics, subprocess, sys, time

work, presses = sys.argv[1], int(sys.argv[2])
x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XFlush.argtypes = [ctypes.c_void_p]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
display = x11.XOpenDisplay(os.environ["DISPLAY"].encode())
if not display:
    sys.exit("cannot open the display")
KEYS = {"Return": 0xFF0D, "Up": 0xFF52, "Down": 0xFF54, "Control_R": 0xFFE4}

def key(name, down):
    xtst.XTestFakeKeyEvent(display, x11.XKeysymToKeycode(display, KEYS[name]), 1 if down else 0, 0)
    x11.XFlush(display)

def tap(name, hold=0.03):
    sent = time.monotonic()  # the clock the game's lines use
    key(name, True)
    time.sleep(hold)
    key(name, False)
    return sent

def run(scene, sounds, keys, hold, gap):
    settings = os.path.join(work, "settings-" + scene)
    log = open(os.path.join(work, scene + ".log"), "w+")
    game = subprocess.Popen([os.path.join(work, "game", "brinewatch"), "--timing", "--config-dir", settings],
                            stdout=subprocess.DEVNULL, stderr=log)
    time.sleep(3)
    window = subprocess.run(["xdotool", "search", "--name", "Brinewatch"], capture_output=True, text=True).stdout.split()
    if window:
        subprocess.run(["xdotool", "windowfocus", window[0]], stderr=subprocess.DEVNULL)
    tap("Return")  # past the intro; the menu takes keys once it has come in
    time.sleep(4)
    if scene == "play":
        tap("Return")  # new game
        time.sleep(4)
    sent = []
    for i in range(presses):
        sent.append(tap(keys[i % len(keys)], hold))
        time.sleep(random.uniform(*gap))
    time.sleep(0.3)
    game.send_signal(signal.SIGTERM)
    game.wait(timeout=20)
    log.seek(0)
    text = log.read()
    mixed = sorted(float(t) for s, t in re.findall(r"sound (\d+) mixed\s+monotonic (\d+\.\d+)", text)
                   if int(s) in sounds)
    latencies = []
    for i, t in enumerate(sent):
        end = sent[i + 1] if i + 1 < len(sent) else t + 1.0
        heard = [m for m in mixed if t < m < end]
        if heard:
            latencies.append((heard[0] - t) * 1000)
    what = f"{scene}: {'/'.join(keys)} -> sound {'/'.join(map(str, sounds))}: {len(sent)} keys"
    if latencies:
        print(f"{what}, {len(latencies)} heard: median {statistics.median(latencies):.1f} ms, "
              f"worst {max(latencies):.1f} ms")
    else:
        print(f"{what}, none heard")
    for pattern in (r"sound device (.*)", r"(sound callbacks .*)"):
        found = re.search(pattern, text)
        if found:
            print(f"{scene}: {found.group(1)}")

run("menu", {0}, ["Down", "Up"], 0.03, (0.12, 0.3))
# Whichever gun the ship has: light, medium or heavy shells, or bombs.
run("play", {3, 4, 5}, ["Control_R"], 0.06, (0.25, 0.45))
PY
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
