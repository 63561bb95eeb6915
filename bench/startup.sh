#!/bin/bash
# Time from exec to the first frame: the headless runner (to the first frame drawn) and the game
# under Xvfb (to the first present), each started RUNS times with --timing; prints the median and
# the worst of the wall time, and the median CPU time the process had used by then. Also the
# game's steps of its median run. Every run starts without settings, as a first start does.
#   bench/startup.sh [BUILD_DIR] [DISPLAY_NUMBER] [RUNS]
set -eu
BUILD=$(cd "${1:-build}" && pwd)
DISP=${2:-99}
RUNS=${3:-9}
. "$(dirname "$0")/xvfb_lib.sh"
bench_begin startup

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
bench_xvfb "$DISP"

python3 - "$BUILD/game" "$WORK" ":$DISP" "$RUNS" <<'PY'
import os, shutil, signal, statistics, subprocess, sys, time

game, work, display, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
hz = os.sysconf("SC_CLK_TCK")

def cpu_ms(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000 / hz

def one(argv, env):
    settings = os.path.join(work, "settings")
    shutil.rmtree(settings, ignore_errors=True)
    os.makedirs(settings)
    start = time.monotonic()
    p = subprocess.Popen(argv + ["--config-dir", settings], env=env, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True)
    steps, first, cpu = [], None, None
    for line in p.stderr:
        if not line.startswith("timing:"):
            continue
        steps.append(line.rstrip())
        if line.rstrip().endswith("first frame"):
            first = float(line.split("monotonic")[1].split()[0]) - start
            cpu = cpu_ms(p.pid)
            break
    if p.poll() is None:
        p.send_signal(signal.SIGTERM)
    p.communicate(timeout=20)
    if first is None:
        sys.exit(f"no first frame from {argv[0]}")
    return first * 1000, cpu, steps

def report(name, argv, env):
    results = sorted((one(argv, env) for _ in range(runs)), key=lambda r: r[0])
    walls = [r[0] for r in results]
    print(f"{name}: exec to first frame median {statistics.median(walls):.0f} ms, worst {walls[-1]:.0f} ms, "
          f"CPU by then median {statistics.median(r[1] for r in results):.0f} ms ({runs} runs)")
    for s in results[len(results) // 2][2]:
        print("   ", s)

env = dict(os.environ, SDL_AUDIODRIVER="dummy")
report("headless", [os.path.join(game, "brinewatch-headless"), "--timing", "-e", "frame 1 quit"], env)
report("Xvfb", [os.path.join(game, "brinewatch"), "--timing"], dict(env, DISPLAY=display))
PY
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
