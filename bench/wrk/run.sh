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
command -v sqlite3 >/dev/null || { echo "sqlite3 is not installed (Debian: sqlite3)" >&2; exit 1; }
. "$here/../pg_lib.sh"
pgbin=$(pg_bin)

. "$here/../scratch_lib.sh"
scratch_start bw-wrk

# Limits far above the load, so that the figures measure the work and not the refusals.
serve() {  # db port [more server options]
  "$exe" --db "$1" --port "$2" --rate 1000000 --version-rate 1000000 --read-rate 1000000000 --per-address 0 --replay-workers 0 \
    --trusted-proxy 127.0.0.1 "${@:3}" >/dev/null &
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

# Submissions actually stored per second: the rows the table gained while wrk ran submit.lua.
rows() {  # sqlite-file-or-"pg"
  if [ "$1" = pg ]; then "$pgbin/psql" -qAt -h "$work" -U bw -d postgres -c "SELECT count(*) FROM scores"
  else sqlite3 "$1" "SELECT count(*) FROM scores"; fi
}
stored_rate() {  # port sqlite-file-or-"pg"
  local before after
  before=$(rows "$2")
  wrk -t2 -c"$conns" -d"${secs}s" -s "$here/submit.lua" "http://127.0.0.1:$1/" >"$work/wrk.stored" 2>&1
  after=$(rows "$2")
  echo $(( (after - before) / secs ))
}
median() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }

table="/cgi/version.pl?prg=Brinewatch&show&type=0"
echo "uptime before: $(uptime)"
echo "| run ($secs s, $conns connections in all) | requests/s | stored/s | p50 | p99 | non-2xx |"
echo "|---|---:|---:|---|---|---:|"

serve "$work/scores.sqlite" 18701
measure "SQLite, 1 process, submit" submit.lua "$conns" "http://127.0.0.1:18701/"
measure "SQLite, 1 process, table" "" "$conns" "http://127.0.0.1:18701$table"

sqlite_runs=()
for _ in 1 2 3; do sqlite_runs+=("$(stored_rate 18701 "$work/scores.sqlite")"); done

if [ -z "$pgbin" ]; then
  echo "SQLite submissions stored/s, 3 runs: ${sqlite_runs[*]}, median $(median "${sqlite_runs[@]}")"
  echo "no PostgreSQL installed: PostgreSQL runs skipped" >&2; exit 0
fi
pg_start "$pgbin" "$work"
db=$PG_URL

serve "$db" 18702
measure "PostgreSQL, 1 process, submit" submit.lua "$conns" "http://127.0.0.1:18702/"
measure "PostgreSQL, 1 process, table" "" "$conns" "http://127.0.0.1:18702$table"
serve "$db" 18703
half=$((conns / 2))
measure "PostgreSQL, 2 processes, submit" submit.lua "$half" "http://127.0.0.1:18702/" "http://127.0.0.1:18703/"
measure "PostgreSQL, 2 processes, table" "" "$half" "http://127.0.0.1:18702$table" "http://127.0.0.1:18703$table"

# Side by side on this cluster: submissions stored through one server process (as many HTTP
# threads and pooled connections as wrk has connections), and pgbench's floor, a one-row INSERT
# into a copy of the scores table with all its indexes, from as many clients. Three rounds,
# alternating, then the medians.
serve "$db" 18704 --threads "$conns" --db-pool "$conns"
"$pgbin/psql" -q -h "$work" -U bw -d postgres -c "CREATE TABLE floor_scores (LIKE scores INCLUDING ALL)"
cat >"$work/floor.sql" <<'SQL'
\set s random(1, 1000000)
INSERT INTO floor_scores(name, player, score, created, name_key, player_key, address)
  VALUES ('Bench', '', :s, extract(epoch FROM now())::bigint, 'bench', '', '127.0.0.1');
SQL
# The statements the server runs for one stored submission (the version request's count and
# session, the submission's one statement), straight from pgbench: the database's share of the cost.
cat >"$work/statements.sql" <<'SQL'
\set s random(1, 2000000000)
\set now 1800000000000
INSERT INTO counters(kind, key, window_start, count) VALUES('version', 'a' || :client_id, :now::bigint, 1)
  ON CONFLICT (kind, key) DO UPDATE SET count = counters.count + 1 RETURNING count;
INSERT INTO sessions(sid, token, expires, seed, created)
  VALUES(:client_id || '-' || :s, 't', :now::bigint + 7200000, 5, :now::bigint) ON CONFLICT DO NOTHING;
WITH c AS (INSERT INTO counters(kind, key, window_start, count) VALUES('score', 'a' || :client_id, :now::bigint, 1)
  ON CONFLICT (kind, key) DO UPDATE SET count = counters.count + 1 RETURNING count),
 s AS (UPDATE sessions SET used = true WHERE sid = :client_id || '-' || :s AND token = 't' AND expires > :now::bigint
  AND NOT used AND (SELECT count FROM c) <= 1000000000 RETURNING seed, created),
 i AS (INSERT INTO scores(name, player, score, created, upload_key, upload_until, name_key, player_key, seed,
  session_start, replay_hash, address) SELECT 'Bench', '', 1, 1800000000, :client_id || '-' || :s, 1800003600,
  'bench', '', s.seed, s.created, '', 'a' || :client_id FROM s RETURNING id)
 SELECT (SELECT count FROM c), (SELECT id FROM i);
SQL
tps() {  # script
  "$pgbin/pgbench" -n -M prepared -f "$1" -c "$conns" -j 2 -T "$secs" -h "$work" -U bw postgres 2>/dev/null |
    awk '/^tps/ { printf "%d", $3 }'
}
pg_runs=() floor_runs=() statement_runs=()
for _ in 1 2 3; do
  pg_runs+=("$(stored_rate 18704 pg)")
  floor_runs+=("$(tps "$work/floor.sql")")
  statement_runs+=("$(tps "$work/statements.sql")")
done
pg=$(median "${pg_runs[@]}") floor=$(median "${floor_runs[@]}")
echo
echo "Submissions stored/s ($secs s runs, $conns connections; medians of 3):"
echo "| run | 3 runs | median |"
echo "|---|---|---:|"
echo "| SQLite, 1 process | ${sqlite_runs[*]} | $(median "${sqlite_runs[@]}") |"
echo "| PostgreSQL, 1 process, --threads $conns --db-pool $conns | ${pg_runs[*]} | $pg |"
echo "| pgbench one-row INSERT, -c $conns (the floor) | ${floor_runs[*]} | $floor |"
echo "| pgbench, the server's statements per submission, -c $conns | ${statement_runs[*]} | $(median "${statement_runs[@]}") |"
awk -v a="$pg" -v b="$floor" 'BEGIN { printf "PostgreSQL submissions / floor: %.2f\n", (b > 0 ? a / b : 0) }'
echo "uptime after: $(uptime)"
