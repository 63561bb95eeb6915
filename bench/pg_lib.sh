# Sourced by the score server benchmarks: a throwaway PostgreSQL cluster on a Unix socket in the
# caller's scratch folder, default settings, durable commits.

# pg_bin: the newest installed PostgreSQL's bin folder, or nothing when none is installed.
pg_bin() { ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1; }

# pg_start PGBIN WORK: a cluster in WORK/pg, its postmaster added to the caller's `pids`, and
# PG_URL set to reach it. initdb refuses to run as root, so root hands WORK to nobody.
pg_start() {
  local bin=$1 dir=$2 run=()
  if [ "$(id -u)" -eq 0 ]; then chown nobody "$dir"; run=(runuser -u nobody --); fi
  "${run[@]}" "$bin/initdb" -D "$dir/pg" -U bw --auth=trust -E UTF8 --locale=C --no-sync >/dev/null
  "${run[@]}" "$bin/postgres" -D "$dir/pg" -k "$dir" -c listen_addresses= -c max_connections=60 \
    >"$dir/pg.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do "$bin/pg_isready" -q -h "$dir" -U bw && break; sleep 0.1; done
  "$bin/pg_isready" -q -h "$dir" -U bw || { echo "PostgreSQL did not start; see $dir/pg.log" >&2; return 1; }
  PG_URL="postgresql:///postgres?host=$dir&user=bw"
}
