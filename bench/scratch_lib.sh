# Sourced by the benchmarks: a scratch folder and the background processes started for it, both
# gone when the script ends, however it ends.

# scratch_start PREFIX: `work` a new folder /tmp/PREFIX-XXXXXX, `pids` empty; the caller adds the
# pid of each background process it starts to `pids`.
scratch_start() {
  work=$(mktemp -d "/tmp/$1-XXXXXX")
  pids=()
  trap scratch_cleanup EXIT
}

scratch_cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
