#!/usr/bin/env bash
# Submission and table-page throughput of the score server: SQLite, PostgreSQL with one process,
# and PostgreSQL with two processes sharing the database (each wrk half of the load, as a
# balancer would split it). One short run each; the machine is shared, so keep them short.
#   bench/wrk/run.sh [SERVER_EXE] [SECONDS] [CONNECTIONS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exe=${1:-$here/../../build/server/brinewatch-score-server}
secs=${2:-5}
conns=${3:-16}
command -v wrk >/dev/null || { echo "wrk is not installed (Debian: wrk)" >&2; exit 1; }
. "$here/../pg_lib.sh"
pgbin=$(pg_bin)

. "$here/../scratch_lib.sh"
scratch_start bw-wrk

# Limits far above the load, so that the figures measure the work and not the refusals.
serve() {  # db port
  "$exe" --db "$1" --port "$2" --rate 1000000 --version-rate 1000000 --read-rate 1000000000 --per-address 0 --replay-workers 0 \
    >/dev/null &
  pids+=($!)
  for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$2/scores.json" && return; sleep 0.05; done
  echo "server on port $2 did not start" >&2; exit 1
}

# Prints "requests/s  stored submissions/s  p50  p99  non-200" from a wrk report.
measure() {  # label script-or-empty conns url...
  local label=$1 script=$2 c=$3; shift 3
  local outs=() wpids=() i=0 url
  for url in "$@"; do
    local args=(-t2 -c"$c" -d"${secs}s" --latency)
    [ -n "$script" ] && args+=(-s "$here/$script")
    wrk "${args[@]}" "$url" > "$work/wrk.$i" 2>&1 &
    wpids+=($!)
    outs+=("$work/wrk.$i"); i=$((i + 1))
  done
  wait "${wpids[@]}"
  awk -v label="$label" '
    /^Requests\/sec/ { rps += $2 }
    /^Stored submissions\/sec/ { stored += $3; submit = 1 }
    /^ +50%/ { p50 = p50 " " $2 }
    /^ +99%/ { p99 = p99 " " $2 }
    /Non-2xx/ { bad += $NF }
    END { printf "| %-28s | %9.0f | %9s | %-15s | %-15s | %7d |\n", label, rps,
          submit ? sprintf("%.0f", stored) : "-", p50, p99, bad }' "${outs[@]}"
}

table="/cgi/version.pl?prg=Brinewatch&show&type=0"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "| run ($secs s, $conns connections in all) | requests/s | stored/s | p50 | p99 | non-2xx |"
echo "|---|---:|---:|---|---|---:|"

serve "$work/scores.sqlite" 18701
measure "SQLite, 1 process, submit" submit.lua "$conns" "http://127.0.0.1:18701/"
measure "SQLite, 1 process, table" "" "$conns" "http://127.0.0.1:18701$table"

if [ -z "$pgbin" ]; then echo "no PostgreSQL installed: PostgreSQL runs skipped" >&2; exit 0; fi
pg_start "$pgbin" "$work"
db=$PG_URL

serve "$db" 18702
measure "PostgreSQL, 1 process, submit" submit.lua "$conns" "http://127.0.0.1:18702/"
measure "PostgreSQL, 1 process, table" "" "$conns" "http://127.0.0.1:18702$table"
serve "$db" 18703
half=$((conns / 2))
measure "PostgreSQL, 2 processes, submit" submit.lua "$half" "http://127.0.0.1:18702/" "http://127.0.0.1:18703/"
measure "PostgreSQL, 2 processes, table" "" "$half" "http://127.0.0.1:18702$table" "http://127.0.0.1:18703$table"
