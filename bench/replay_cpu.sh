#!/bin/bash
# CPU time of re-running a recorded game headless, as a proving server or a tool searching for
# inputs does: each known-good replay of tests/replays played RUNS times by the headless runner
# as fast as it goes; prints, per replay, the median and range of the CPU time per frame and of
# the whole re-run, with the machine's load before and after.
#   bench/replay_cpu.sh [BUILD_DIR] [RUNS]
set -eu
BUILD=$(cd "${1:-build}" && pwd)
RUNS=${2:-5}
REPLAYS=$(cd "$(dirname "$0")/../tests/replays" && pwd)
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
python3 - "$BUILD/game" "$REPLAYS" "$RUNS" <<'PY'
import os, resource, statistics, subprocess, sys

game, replays, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
frames = {}
for line in open(os.path.join(replays, "expected.txt")):
    fields = line.split()
    if fields and not line.startswith("#"):
        frames[fields[0]] = int(fields[3])
for name, count in sorted(frames.items(), key=lambda kv: kv[1]):
    seconds = []
    for _ in range(runs):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        subprocess.run([os.path.join(game, "brinewatch-headless"), "--data-dir", game, "--replay",
                        os.path.join(replays, name)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=True)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        seconds.append(after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime)
    per = [1000 * s / count for s in seconds]
    print(f"{name}: {count} frames, CPU per frame median {statistics.median(per):.3f} ms "
          f"({min(per):.3f}-{max(per):.3f}), whole re-run median {statistics.median(seconds):.2f} s "
          f"({min(seconds):.2f}-{max(seconds):.2f}), {runs} runs")
PY
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
