#!/bin/sh
# penvara-notes under wrk on loopback, on each store and scaled out: one instance on SQLite, one on
# PostgreSQL, and two on PostgreSQL behind nginx; against pgbench running the same SQL statements
# straight on the same server (what the database itself can do). Two exchanges: the listing of 1,000
# notes, and saves of a 100 KB note by eight users (eight notes each, every save on top of the last).
# wrk uses 8 connections (2 threads for the listing; for the saves 8, one a connection, so each save
# follows the answer to the one before), pgbench 8 connections on 2 threads.
# Usage: bench/notes_scale.sh BUILD_FOLDER [SECONDS]
# Needs wrk, nginx, sqlite3, psql and pgbench (Debian: wrk nginx sqlite3 postgresql) and python3.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: notes_scale.sh BUILD_FOLDER [SECONDS]}" && pwd)
seconds=${2:-10}
for tool in wrk nginx sqlite3 psql python3 sha256sum; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done
. "$here/notes_pg.sh"

pg_with_notes_database
pgdb="$pg_server dbname=notes"
litedb="$scratch/notes.sqlite3"

sql() {  # DB SQL: the rows, one a line, values split by |
    case $1 in
    host=*) psql -X -q -t -A -v ON_ERROR_STOP=1 "$1" -c "$2" ;;
    *) sqlite3 "$1" "$2" ;;
    esac
}

users=8
per_user=8
# The users, their sessions (tokens known here, their digests stored as the service stores them) and
# 1,000 entries of the first user, one in ten a folder.
fill() {  # DB
    printf 'bench-password\n' | "$build/penvara-notes" adduser bench1 --database "$1" >/dev/null
    u=2
    while [ "$u" -le "$users" ]; do
        sql "$1" "INSERT INTO users (username, password_hash) SELECT 'bench$u', password_hash FROM users WHERE id = 1"
        u=$((u + 1))
    done
    u=1
    while [ "$u" -le "$users" ]; do
        sql "$1" "INSERT INTO sessions VALUES ('$(digest "token$u")', '$(digest "secret$u")', $u, 4102444800)"
        u=$((u + 1))
    done
    sql "$1" "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)
      INSERT INTO notes (user_id, parent_id, type, title, created_at, updated_at)
      SELECT 1, NULL, CASE WHEN i % 10 = 0 THEN 'folder' ELSE 'note' END, 'note number ' || i,
             '2024-05-01T08:30:00.000Z', '2024-05-01T08:30:00.000Z' FROM n"
}
fill "$litedb"
fill "$pgdb"

# Fresh notes for one run of saves, user by user, so that the note of user U number N has the id
# FIRST + (U - 1) * per_user + N; writes the notes file of notes_save.lua and prints FIRST.
save_notes() {  # DB NOTES_FILE
    : > "$2"
    u=1
    while [ "$u" -le "$users" ]; do
        sql "$1" "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $per_user)
          INSERT INTO notes (user_id, type, title, created_at, updated_at)
          SELECT $u, 'note', 'save ' || i, '2024-05-01T08:30:00.000Z', '2024-05-01T08:30:00.000Z' FROM n
          ORDER BY i RETURNING id" | while read -r id; do
            echo "$id penvara_notes_session=token$u secret$u" >> "$2"
        done
        u=$((u + 1))
    done
    head -n 1 "$2" | cut -d' ' -f1
}

python3 - "$scratch/content.json" "$scratch/content.txt" <<'PY'
import json, random, string, sys
random.seed(1)
content = "".join(random.choice(string.ascii_letters + string.digits + "!#%&()*+,./:;<=>?@[]^_{|}~") for _ in range(100 * 1024))
open(sys.argv[1], "w").write(json.dumps(content))
open(sys.argv[2], "w").write(content)
PY

start_notes "$build" "$scratch/lite.log" --listen 127.0.0.1:0 --database "$litedb"
pids="$pids $notes_pid"
lite=$(sed -n 's/.*serving at \(http:[^ ]*\)\/cfapi.*/\1/p' "$scratch/lite.log")
one_port=$(free_port)
two_port=$(free_port)
start_notes "$build" "$scratch/one.log" --listen "127.0.0.1:$one_port" --database "$pgdb" --trusted-proxy 127.0.0.1
pids="$pids $notes_pid"
start_notes "$build" "$scratch/two.log" --listen "127.0.0.1:$two_port" --database "$pgdb" --trusted-proxy 127.0.0.1
pids="$pids $notes_pid"

nginx_port=$(free_port)
mkdir -p "$scratch/nginx"
cat > "$scratch/nginx.conf" <<NGINX
worker_processes 2;
pid $scratch/nginx.pid;
events { worker_connections 1024; }
http {
    access_log off;
    client_max_body_size 16m;
    client_body_buffer_size 1m;
    client_body_temp_path $scratch/nginx/body;
    proxy_temp_path $scratch/nginx/proxy;
    fastcgi_temp_path $scratch/nginx/fastcgi;
    uwsgi_temp_path $scratch/nginx/uwsgi;
    scgi_temp_path $scratch/nginx/scgi;
    upstream notes {
        server 127.0.0.1:$one_port;
        server 127.0.0.1:$two_port;
        keepalive 32;
    }
    server {
        listen 127.0.0.1:$nginx_port;
        location /cfapi/ {
            proxy_pass http://notes;
            proxy_http_version 1.1;
            proxy_set_header Connection "";
            proxy_set_header X-Forwarded-For \$proxy_add_x_forwarded_for;
            proxy_buffers 16 64k;
        }
    }
}
NGINX
nginx -e stderr -p "$scratch/nginx" -c "$scratch/nginx.conf" -g 'daemon off;' 2> "$scratch/nginx.log" &
pids="$pids $!"
balanced="http://127.0.0.1:$nginx_port"
tries=0
until curl -s -o /dev/null "$balanced/cfapi/me"; do
    tries=$((tries + 1))
    [ "$tries" -lt 100 ] || { echo "nginx did not start" >&2; cat "$scratch/nginx.log" >&2; exit 1; }
    sleep 0.1
done

row() {  # NAME WRK_OUTPUT
    rps=$(echo "$2" | sed -n 's/^Requests\/sec: *\([0-9.]*\).*/\1/p')
    p99=$(echo "$2" | sed -n 's/^ *99% *\([0-9.]*[a-z]*\).*/\1/p')
    errors=$(echo "$2" | sed -n 's/^ *Non-2xx or 3xx responses: *\([0-9]*\).*/\1/p')
    printf '| %s | %s | %s | %s |\n' "$1" "$rps" "$p99" "${errors:-0}"
}

list() {  # NAME BASE
    row "$1" "$(wrk -t2 -c8 -d"${seconds}s" --timeout 30s --latency -H "Cookie: penvara_notes_session=token1" \
        -H "X-Notes-Secret: secret1" "$2/cfapi/notes")"
}

save() {  # NAME BASE DB
    save_notes "$3" "$scratch/notes.txt" >/dev/null
    row "$1" "$(wrk -t8 -c8 -d"${seconds}s" --timeout 30s --latency -s "$here/notes_save.lua" "$2" -- "$scratch/content.json" \
        "$scratch/notes.txt" 8)"
}

pgbench_row() {  # NAME SCRIPT [pgbench options]
    name=$1
    script=$2
    shift 2
    out=$("$pg_bin/pgbench" -n -M prepared -c8 -j2 -T "$seconds" -f "$script" "$@" "$pgdb" 2>&1)
    tps=$(echo "$out" | sed -n 's/^tps = \([0-9.]*\).*/\1/p')
    lat=$(echo "$out" | sed -n 's/^latency average = \([0-9.]* ms\).*/\1/p')
    failed=$(echo "$out" | sed -n 's/^number of failed transactions: \([0-9]*\).*/\1/p')
    printf '| %s | %s | avg %s | %s |\n' "$name" "$tps" "$lat" "${failed:-0}"
}

# The statements the service runs for each exchange, as it runs them (prepared, with parameters).
cat > "$scratch/list.sql" <<'SQL'
SELECT users.id, users.username, sessions.secret_digest FROM sessions JOIN users ON users.id = sessions.user_id WHERE sessions.token_digest = :tok AND sessions.expires_at > 1700000000;
SELECT id, parent_id, type, title, created_at, updated_at, revision FROM notes WHERE user_id = 1 ORDER BY id;
SQL
cat > "$scratch/save.sql" <<SQL
\\set u random(1, $users)
\\set n random(0, $((per_user - 1)))
\\set id :first + (:u - 1) * $per_user + :n
SELECT users.id, users.username, sessions.secret_digest FROM sessions JOIN users ON users.id = sessions.user_id WHERE sessions.token_digest = :tok AND sessions.expires_at > 1700000000;
BEGIN;
SELECT id FROM users WHERE id = :u FOR UPDATE;
SELECT type, revision FROM notes WHERE id = :id AND user_id = :u;
SELECT coalesce(sum(octet_length(title) + octet_length(content)), 0) FROM notes WHERE user_id = :u AND id != :id;
UPDATE notes SET title = 'bench', content = :content, updated_at = '2026-01-01T00:00:00.000Z', revision = revision + 1 WHERE id = :id;
COMMIT;
SQL

echo "| run | requests/s (pgbench: transactions/s) | p99 latency | non-2xx (pgbench: failed) |"
echo "|---|---|---|---|"
list "list of 1,000 notes: one instance, SQLite" "$lite"
list "list of 1,000 notes: one instance, PostgreSQL" "http://127.0.0.1:$one_port"
list "list of 1,000 notes: two instances behind nginx, PostgreSQL" "$balanced"
pgbench_row "list of 1,000 notes: pgbench, the same statements" "$scratch/list.sql" -D "tok=$(digest token1)"
save "save of a 100 KB note: one instance, SQLite" "$lite" "$litedb"
save "save of a 100 KB note: one instance, PostgreSQL" "http://127.0.0.1:$one_port" "$pgdb"
save "save of a 100 KB note: two instances behind nginx, PostgreSQL" "$balanced" "$pgdb"
first=$(save_notes "$pgdb" "$scratch/notes.txt")
pgbench_row "save of a 100 KB note: pgbench, the same statements" "$scratch/save.sql" -D "tok=$(digest token1)" \
    -D "first=$first" -D "content=$(cat "$scratch/content.txt")"
