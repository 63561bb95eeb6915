#!/usr/bin/env bash
# Runs each libFuzzer target for a while on its seed corpus; fails on any crash, leak or
# sanitizer report. Usage: scripts/run-fuzz.sh BUILD_DIR SECONDS TARGET...
set -uo pipefail
build=$1 seconds=$2
shift 2
root="$(cd "$(dirname "$0")/.." && pwd)"
failed=()
for target in "$@"; do
  name=${target#fuzz_}
  # New inputs go to a scratch corpus in the build; the seeds in the repository stay as they are.
  work="$build/corpus/$name"
  mkdir -p "$work"
  log="$build/$target.log"
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ASAN_OPTIONS=detect_leaks=1 \
    "$build/tools/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -print_final_stats=1 \
    -artifact_prefix="$build/$target-" "$work" "$root/tests/corpus/$name" >"$log" 2>&1
  rc=$?
  runs=$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1)
  if [ $rc -ne 0 ] || grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:' "$log"; then
    echo "$target: FAILED after ${runs:-?} runs (exit $rc); see $log" >&2
    grep -m5 -E 'ERROR|runtime error|SUMMARY' "$log" >&2
    failed+=("$target")
  else
    echo "$target: ${seconds} s, ${runs:-?} runs, ${cov:-cov: ?}, no reports"
  fi
done
[ ${#failed[@]} -eq 0 ] || { echo "fuzzing found problems in: ${failed[*]}" >&2; exit 1; }
