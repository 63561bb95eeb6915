#!/bin/bash
# Key-to-sound latency of the game under Xvfb: keys sent through XTest at random moments, each
# matched with the first mixed block of the sound it plays (the game's --timing lines, read on
# the same monotonic clock), so the wait for the loop to see the key, for the game's frame and
# for the mixer's next callback are all in it. Prints median and worst per scene, the audio
# device's buffer, and its callbacks' timing: underruns are callbacks more than two buffers apart.
# Each key's wait is also split where the game notes it: until the loop took the key from the
# window ("key down"), until the game asked for the sound ("queued"), until its first block was
# mixed. Beside them: how long each thread of the game and the X server waited for a CPU (the
# kernel's schedstat) and the time the virtual machine's host took the CPUs away (steal).
#   menu: Down and Up move the choice, which clicks at once;
#   play: Ctrl fires, at the game's next frame (64 a second); an enemy's shot in the same
#         window would be taken for ours, so play is measured early in the first level.
#   bench/sound_latency.sh [BUILD_DIR] [DISPLAY_NUMBER] [PRESSES] [LOAD]
# LOAD busy processes (yes >/dev/null) run beside the game, to look for underruns under load.
# Needs Xvfb, xdotool and libXtst. Without a sound card SDL_AUDIODRIVER=dummy (the default
# here): its thread calls the mixer, then sleeps one buffer's time in whole milliseconds (10 ms
# for 512 frames at 48 kHz), with no device clock behind it; a callback more than two buffers
# after the one before is a sleep that overran, counted as an underrun as a real card would hear
# it. The game notes when each of the first underruns came, so those of its loading and closing
# are told apart from those while keys were sent.
# X_REALTIME=1 gives this Xvfb a low real-time slot (SCHED_RR 1), as desktops give their display
# server or compositor: the key's way into the game then no longer waits behind the busy
# processes, and what is left is the game's own part.
set -eu
BUILD=$(cd "${1:-build}" && pwd)
DISP=${2:-99}
PRESSES=${3:-40}
LOAD=${4:-0}
. "$(dirname "$0")/xvfb_lib.sh"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
bench_begin latency
bench_xvfb "$DISP"
if [ "${X_REALTIME:-0}" = 1 ]; then
    chrt -r -p 1 "${PIDS[-1]}" && echo "Xvfb at SCHED_RR 1"
fi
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

def steal_ms():
    with open("/proc/stat") as f:
        fields = f.readline().split()
    return int(fields[8]) * 1000 / os.sysconf("SC_CLK_TCK") if len(fields) > 8 else 0.0

def waits(pid):
    """Per thread: name, ms run, ms waited for a CPU, and timeslices (the kernel's schedstat)."""
    out = []
    for tid in sorted(os.listdir(f"/proc/{pid}/task")):
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                comm = f.read().strip()
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                run, wait, slices = (int(v) for v in f.read().split())
        except OSError:
            continue
        out.append((comm, run / 1e6, wait / 1e6, slices))
    return out

def xvfb_pid():
    found = subprocess.run(["pgrep", "-f", "^Xvfb " + os.environ["DISPLAY"] + " "], capture_output=True, text=True)
    pids = found.stdout.split()
    return int(pids[0]) if pids else None

def first_after(times, t, end):
    for m in times:
        if t < m < end:
            return m
    return None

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
    xvfb = xvfb_pid()
    before = {"game": waits(game.pid), "X": waits(xvfb) if xvfb else []}
    steal_before = steal_ms()
    for i in range(presses):
        sent.append(tap(keys[i % len(keys)], hold))
        time.sleep(random.uniform(*gap))
    time.sleep(0.3)
    after = {"game": waits(game.pid), "X": waits(xvfb) if xvfb else []}
    steal = steal_ms() - steal_before
    game.send_signal(signal.SIGTERM)
    game.wait(timeout=20)
    log.seek(0)
    text = log.read()
    def noted(what):
        return sorted(float(t) for s, t in re.findall(r"sound (\d+) " + what + r"\s+monotonic (\d+\.\d+)", text)
                      if int(s) in sounds)
    mixed, queued = noted("mixed"), noted("queued")
    pumped = sorted(float(t) for t in re.findall(r"monotonic (\d+\.\d+)\s+key down", text))
    latencies, parts = [], []
    for i, t in enumerate(sent):
        end = sent[i + 1] if i + 1 < len(sent) else t + 1.0
        heard = first_after(mixed, t, end)
        if heard is None:
            continue
        latencies.append((heard - t) * 1000)
        took = first_after(pumped, t, heard + 1e-9)
        asked = first_after(queued, took or t, heard + 1e-9)
        if took is not None and asked is not None:
            parts.append(((took - t) * 1000, (asked - took) * 1000, (heard - asked) * 1000, (heard - t) * 1000))
    what = f"{scene}: {'/'.join(keys)} -> sound {'/'.join(map(str, sounds))}: {len(sent)} keys"
    if latencies:
        print(f"{what}, {len(latencies)} heard: median {statistics.median(latencies):.1f} ms, "
              f"worst {max(latencies):.1f} ms")
    else:
        print(f"{what}, none heard")
    if parts:
        worst = max(parts, key=lambda p: p[3])
        for n, name in enumerate(("key to the loop", "loop to the sound asked", "asked to mixed")):
            column = [p[n] for p in parts]
            print(f"{scene}:   {name:24s} median {statistics.median(column):6.1f} ms, worst {max(column):6.1f} ms, "
                  f"in the worst key {worst[n]:6.1f} ms")
    for who in ("game", "X"):
        was = {(c, i): (r, w, n) for i, (c, r, w, n) in enumerate(before[who])}
        for i, (comm, run, wait, slices) in enumerate(after[who]):
            r0, w0, n0 = was.get((comm, i), (0.0, 0.0, 0))
            if slices - n0 < 20:
                continue  # a thread that hardly ran
            print(f"{scene}:   {who} thread {comm:16s} ran {run - r0:7.1f} ms in {slices - n0:5d} slices, "
                  f"waited for a CPU {wait - w0:7.1f} ms ({(wait - w0) / (slices - n0):.2f} ms a slice)")
    print(f"{scene}:   steal (the host's) {steal:.0f} ms over {sent[-1] - sent[0] + 0.3:.1f} s")
    # The device counts underruns from its opening to its closing; the ones that matter here came
    # while the keys were sent, not while the game was loading or closing.
    late = re.search(r"underruns at monotonic ([\d. ]+)", text)
    if late:
        times = [float(t) for t in late.group(1).split()]
        inside = [t for t in times if sent[0] <= t <= sent[-1] + 0.3]
        print(f"{scene}:   underruns while keys were sent: {len(inside)} of the first {len(times)} "
              f"(the others {', '.join(f'{t - sent[0]:+.1f} s' for t in times if t not in inside) or 'none'} "
              f"from the first key)")
    for pattern in (r"sound device (.*)", r"(sound callbacks .*)", r"(game thread priority [\w-]+)"):
        found = re.findall(pattern, text)
        if found:
            print(f"{scene}: {' then '.join(found)}")
    drops = len(re.findall(r"game thread dropped from real time", text))
    if drops:
        print(f"{scene}: game thread dropped from real time {drops} times")

run("menu", {0}, ["Down", "Up"], 0.03, (0.12, 0.3))
# Whichever gun the ship has: light, medium or heavy shells, or bombs.
run("play", {3, 4, 5}, ["Control_R"], 0.06, (0.25, 0.45))
PY
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
