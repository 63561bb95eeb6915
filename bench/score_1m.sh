#!/usr/bin/env bash
# The world table at a million rows: fills a SQLite file and a throwaway PostgreSQL cluster with
# ROWS scores, then measures with wrk (2 threads, 16 connections) page 1, a deep page by key and
# by number, each filter and the JSON, p50 and p99, on both stores; beside them, in the same run,
# nginx serving a saved copy of page 1 and pgbench on the same cluster (-S, and a one-row INSERT).
#   bench/score_1m.sh [SERVER_EXE] [ROWS] [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exe=$(realpath "${1:-$here/../build/server/brinewatch-score-server}")
rows=${2:-1000000}
secs=${3:-5}
for tool in wrk python3 nginx; do
  command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] || { echo "$tool is not installed" >&2; exit 1; }
done
. "$here/pg_lib.sh"
pgbin=$(pg_bin)
[ -n "$pgbin" ] || { echo "PostgreSQL is not installed" >&2; exit 1; }

. "$here/scratch_lib.sh"
scratch_start bw-1m

now=$(date +%s)
# The deep page: page 1000 (the last row before it is row 99,900), or half way down a small table.
deep=$(( rows > 200000 ? 99899 : rows / 2 ))
deep_page=$(( (deep + 1) / 100 + 1 ))
serve() {  # db port
  "$exe" --db "$1" --port "$2" --rate 1000000 --version-rate 1000000 --read-rate 1000000000 --per-address 0 \
    --replay-workers 0 >/dev/null 2>"$work/server.$2.log" &
  pids+=($!)
  for _ in $(seq 200); do curl -s -o /dev/null "http://127.0.0.1:$2/healthz" && return; sleep 0.05; done
  echo "server on port $2 did not start" >&2; cat "$work/server.$2.log" >&2; exit 1
}
stop_last() { kill "${pids[-1]}"; wait "${pids[-1]}" 2>/dev/null || true; unset 'pids[-1]'; }

# "| label | requests/s | p50 | p99 | non-2xx |" from one wrk run.
measure() {  # label url [wrk args...]
  local label=$1 url=$2; shift 2
  wrk -t2 -c16 -d"${secs}s" --latency "$@" "$url" >"$work/wrk.out" 2>&1 || true
  awk -v label="$label" '
    /^Requests\/sec/ { rps = $2 } /^ +50%/ { p50 = $2 } /^ +99%/ { p99 = $2 } /Non-2xx/ { bad = $NF }
    END { printf "| %-34s | %9.0f | %-9s | %-9s | %7d |\n", label, rps, p50, p99, bad }' "$work/wrk.out"
}

# Names P0..P49999 (so a name is about 20 rows), scores spread, times over the last 60 days,
# every 50th row proven. Keys and proof go in with the rows: updating a million rows afterwards
# rewrites every index.
fill_sql() {  # one row per line: name, player, score, created, name_key, player_key, proof
  python3 - "$rows" "$now" <<'EOF'
import random, sys
rows, now = int(sys.argv[1]), int(sys.argv[2])
r = random.Random(7)
for i in range(rows):
    n = f"P{r.randrange(50000)}"
    p = 'Q' + str(r.randrange(1000)) if r.random() < 0.3 else ''
    print(f"{n}\t{p}\t{r.randrange(1000000)}\t{now - r.randrange(60 * 86400)}\t{n.lower()}\t{p.lower()}\t{2 if (i + 1) % 50 == 0 else 0}")
EOF
}

table_runs() {  # port label-prefix deep-key
  local base="http://127.0.0.1:$1" p=$2 key=$3
  local page="/cgi/version.pl?prg=Brinewatch&show&type=0"
  measure "$p page 1" "$base$page"
  measure "$p page $deep_page by key" "$base$page&page=$deep_page&after=$key"
  measure "$p page $((deep_page - 1)) back by key" "$base$page&page=$((deep_page - 1))&before=$key"
  measure "$p page 20 by number" "$base$page&page=20"
  measure "$p name=p123 (prefix)" "$base$page&name=p123"
  measure "$p name=p1 (broad prefix)" "$base$page&name=p1"
  measure "$p name=p1234 (long prefix)" "$base$page&name=p1234"
  measure "$p name=p1&proven=0 (unproven)" "$base$page&name=p1&proven=0"
  measure "$p name=zzz (no match)" "$base$page&name=zzz"
  measure "$p name=p1 page 20 by number" "$base$page&name=p1&page=20"
  measure "$p period=today" "$base$page&period=today"
  measure "$p period=week" "$base$page&period=week"
  measure "$p proven=1" "$base$page&proven=1"
  measure "$p JSON page 1" "$base/scores.json"
  measure "$p JSON name=p1" "$base/scores.json?name=p1"
  # One hostile client (4 connections, filters chosen to cost the most: short and long prefixes
  # that match nothing or everything, wildcards, the deepest page by number, periods) beside 16
  # honest ones asking for a name.
  wrk -t1 -c4 -d"$((secs + 2))s" -s "$work/hostile.lua" "$base" >/dev/null 2>&1 &
  local hostile=$!
  sleep 1
  measure "$p name=p123 beside a hostile client" "$base$page&name=p123"
  wait "$hostile" || true
}
cat >"$work/hostile.lua" <<'EOF'
local paths = {
  "/scores.json?name=%25", "/scores.json?name=_", "/scores.json?name=zzzz", "/scores.json?name=p&page=20",
  "/scores.json?name=p1&proven=0&page=20", "/scores.json?name=p9999&page=20", "/scores.json?name=%C3%A9%25",
  "/scores.json?period=today&name=p", "/scores.json?period=week&name=zzzzzzzzzz", "/scores.json?name=anonymous",
}
request = function() return wrk.format(nil, paths[math.random(#paths)]) end
EOF

echo "rows: $rows; $secs s per row, wrk -t2 -c16; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "| run | requests/s | p50 | p99 | non-2xx |"
echo "|---|---:|---|---|---:|"

# SQLite: the server makes the schema, the rows go in through one transaction.
db="$work/scores.sqlite"
serve "$db" 18801
stop_last
filled=$SECONDS
fill_sql >"$work/rows.tsv"
python3 - "$db" "$work/rows.tsv" <<'EOF'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("PRAGMA cache_size = -262144")
# Indexes built once after the rows, not kept up to date through a million inserts.
indexes = db.execute("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'scores'"
                     " AND sql IS NOT NULL").fetchall()
for name, _ in indexes:
    db.execute(f'DROP INDEX "{name}"')
def rows():
    for line in open(sys.argv[2]):
        n, p, s, c, nk, pk, proof = line.rstrip("\n").split("\t")
        yield n, p, int(s), int(c), nk, pk, int(proof)
db.executemany("INSERT INTO scores(name, player, score, created, name_key, player_key, proof) VALUES(?,?,?,?,?,?,?)",
               rows())
for _, sql in indexes:
    db.execute(sql)
db.commit()
db.execute("ANALYZE")
db.close()
EOF
echo "SQLite fill and indexes: $((SECONDS - filled)) s"
key=$(python3 -c "import sqlite3,sys; r=sqlite3.connect(sys.argv[1]).execute('SELECT score, id FROM scores ORDER BY score DESC, id LIMIT 1 OFFSET ' + sys.argv[2]).fetchone(); print(f'{r[0]}.{r[1]}')" "$db" "$deep")
serve "$db" 18801
table_runs 18801 "SQLite" "$key"
curl -s "http://127.0.0.1:18801/cgi/version.pl?prg=Brinewatch&show&type=0" >"$work/page1.html"
stop_last

# nginx serving the saved page 1 as a file.
mkdir -p "$work/nginx"
cat >"$work/nginx/nginx.conf" <<EOF
daemon off; master_process off; pid $work/nginx/pid; error_log $work/nginx/error.log;
events { worker_connections 256; }
http { access_log off; client_body_temp_path $work/nginx; proxy_temp_path $work/nginx;
  fastcgi_temp_path $work/nginx; uwsgi_temp_path $work/nginx; scgi_temp_path $work/nginx;
  server { listen 127.0.0.1:18809; location / { root $work; default_type text/html; } } }
EOF
/usr/sbin/nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" &
pids+=($!)
sleep 0.5
measure "nginx, static copy of page 1" "http://127.0.0.1:18809/page1.html"
stop_last

# PostgreSQL: a throwaway cluster on a Unix socket, default settings, durable commits.
pg_start "$pgbin" "$work"
url=$PG_URL
psql=("$pgbin/psql" -q -h "$work" -U bw -d postgres -v ON_ERROR_STOP=1)
serve "$url" 18802
stop_last
filled=$SECONDS
# Indexes built once after the rows (psql reads the file: \copy, not the server's COPY).
"${psql[@]}" <<EOF
SET maintenance_work_mem = '256MB';
CREATE TEMP TABLE kept_indexes AS
  SELECT indexname, indexdef FROM pg_indexes WHERE tablename = 'scores' AND indexname <> 'scores_pkey';
SELECT format('DROP INDEX %I', indexname) FROM kept_indexes \\gexec
\\copy scores(name, player, score, created, name_key, player_key, proof) FROM '$work/rows.tsv'
SELECT indexdef FROM kept_indexes \\gexec
EOF
"${psql[@]}" -c "VACUUM ANALYZE scores"
echo "PostgreSQL fill, indexes and VACUUM ANALYZE: $((SECONDS - filled)) s"
key=$("${psql[@]}" -At -c "SELECT score || '.' || id FROM scores ORDER BY score DESC, id LIMIT 1 OFFSET $deep")
serve "$url" 18802
table_runs 18802 "PostgreSQL" "$key"
stop_last

# pgbench on the same cluster: its read-only transaction, and a one-row INSERT loop.
"$pgbin/pgbench" -q -i -s 10 -h "$work" -U bw postgres >/dev/null 2>&1
"${psql[@]}" -c "CREATE TABLE one_row (id BIGSERIAL PRIMARY KEY, v INTEGER NOT NULL)"
echo "INSERT INTO one_row(v) VALUES (1);" >"$work/insert.sql"
pgbench_run() {  # label pgbench-args...
  local label=$1; shift
  local tps
  tps=$("$pgbin/pgbench" -n "$@" -c 16 -j 2 -T "$secs" -h "$work" -U bw postgres 2>/dev/null | awk '/^tps/ { print int($3) }')
  printf "| %-34s | %9s | %-9s | %-9s | %7s |\n" "$label" "$tps" "-" "-" "-"
}
pgbench_run "pgbench -S (transactions/s)" -S
pgbench_run "pgbench one-row INSERT (rows/s)" -f "$work/insert.sql"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
