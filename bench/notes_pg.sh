# Sourced by the notes service's measure scripts: a PostgreSQL server of their own, in a folder and on a
# port they choose, never the machine's. It keeps its default durability (fsync on), as a real one would.
pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -n "$pg_bin" ] || { echo "needs PostgreSQL's server programs (Debian package postgresql)" >&2; exit 1; }

# The server refuses to run as root; there it runs as nobody.
as_server() {
    if [ "$(id -u)" = 0 ]; then setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; else "$@"; fi
}

pg_start() {  # FOLDER PORT
    mkdir -p "$1"
    if [ "$(id -u)" = 0 ]; then chown 65534:65534 "$1"; fi
    as_server "$pg_bin/initdb" -D "$1/data" -U penvara -A trust -E UTF8 >/dev/null
    as_server "$pg_bin/pg_ctl" -D "$1/data" -l "$1/log" -w start \
        -o "-p $2 -c listen_addresses=127.0.0.1 -c unix_socket_directories=$1 -c shared_buffers=256MB" >/dev/null
}

pg_stop() {  # FOLDER
    as_server "$pg_bin/pg_ctl" -D "$1/data" -m fast -w stop >/dev/null 2>&1 || true
    rm -rf "$1"
}

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Starts penvara-notes in the background and waits for its first line; sets notes_pid.
start_notes() {  # BUILD LOG ARGS...
    notes_build=$1
    notes_log=$2
    shift 2
    "$notes_build/penvara-notes" "$@" > "$notes_log" 2>&1 &
    notes_pid=$!
    tries=0
    until grep -q 'serving at' "$notes_log"; do
        tries=$((tries + 1))
        [ "$tries" -lt 100 ] || { echo "penvara-notes did not start" >&2; cat "$notes_log" >&2; exit 1; }
        kill -0 "$notes_pid" 2>/dev/null || { echo "penvara-notes ended" >&2; cat "$notes_log" >&2; exit 1; }
        sleep 0.1
    done
}

# The hex SHA-256 of a text: what the service stores for a session's token and secret.
digest() { printf %s "$1" | sha256sum | cut -d' ' -f1; }

# The scratch folder, a private server holding an empty "notes" database, and the clean-up of both and of
# every process named in $pids at exit; sets scratch, pg, pids and pg_server (connection text without a
# database name).
pg_with_notes_database() {
    scratch=$(mktemp -d)
    pg=$(mktemp -d)
    pids=""
    trap pg_clean_up EXIT INT TERM
    pg_port=$(free_port)
    pg_start "$pg" "$pg_port"
    pg_server="host=127.0.0.1 port=$pg_port user=penvara"
    psql -X -q -v ON_ERROR_STOP=1 "$pg_server dbname=postgres" -c "CREATE DATABASE notes"
}

pg_clean_up() {
    for p in $pids; do
        kill "$p" 2>/dev/null || true
        wait "$p" 2>/dev/null || true
    done
    pg_stop "$pg"
    rm -rf "$scratch"
}
