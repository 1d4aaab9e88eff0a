#!/bin/sh
# A soak of penvara-notes on PostgreSQL: USERS users save SAVES times each across two instances, and one
# instance is killed with SIGKILL half way (bench/notes_soak.py). Then every note must hold its user's
# last acknowledged text at the revision of that save: no acknowledged save lost, none made twice.
# Usage: bench/notes_soak.sh BUILD_FOLDER [USERS] [SAVES]     (defaults 200 and 50)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: notes_soak.sh BUILD_FOLDER [USERS] [SAVES]}" && pwd)
users=${2:-200}
saves=${3:-50}
for tool in psql python3 sha256sum; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done
. "$here/notes_pg.sh"

pg_with_notes_database
db="$pg_server dbname=notes"
sql() { psql -X -q -t -A -v ON_ERROR_STOP=1 "$db" -c "$1"; }

printf 'soak-password\n' | "$build/penvara-notes" adduser soak1 --database "$db" >/dev/null
# The other users, their sessions and notes, straight into the database; ids are given in order.
sql "INSERT INTO users (username, password_hash) SELECT 'soak' || i, password_hash FROM users,
       generate_series(2, $users) AS i WHERE id = 1"
: > "$scratch/sessions.txt"
u=1
while [ "$u" -le "$users" ]; do
    echo "INSERT INTO sessions VALUES ('$(digest "token$u")', '$(digest "secret$u")', $u, 4102444800);"
    u=$((u + 1))
done > "$scratch/sessions.sql"
psql -X -q -v ON_ERROR_STOP=1 "$db" -f "$scratch/sessions.sql"
sql "INSERT INTO notes (user_id, type, title, created_at, updated_at)
       SELECT i, 'note', 'soak', '2024-05-01T08:30:00.000Z', '2024-05-01T08:30:00.000Z'
       FROM generate_series(1, $users) AS i ORDER BY i"
sql "SELECT id, user_id FROM notes ORDER BY user_id" | while IFS='|' read -r id user; do
    echo "$id penvara_notes_session=token$user secret$user"
done > "$scratch/sessions.txt"

start_notes "$build" "$scratch/one.log" --listen 127.0.0.1:0 --database "$db"
one_pid=$notes_pid
pids="$pids $notes_pid"
start_notes "$build" "$scratch/two.log" --listen 127.0.0.1:0 --database "$db"
pids="$pids $notes_pid"
one=$(sed -n 's/.*serving at \(http:[^ ]*\)\/cfapi.*/\1/p' "$scratch/one.log")
two=$(sed -n 's/.*serving at \(http:[^ ]*\)\/cfapi.*/\1/p' "$scratch/two.log")

python3 "$here/notes_soak.py" "$scratch/sessions.txt" "$saves" "$one" "$two" "$one_pid" > "$scratch/acked.txt"

# Each note against what its user was told.
sql "SELECT id, revision, encode(sha256(convert_to(content, 'UTF8')), 'hex') FROM notes ORDER BY id" \
    | tr '|' ' ' > "$scratch/stored.txt"
lost=0
while read -r note acked revision text; do
    stored=$(grep "^$note " "$scratch/stored.txt" || true)
    if [ "$acked" != "$saves" ] || [ "$stored" != "$note $((acked + 1)) $text" ]; then
        echo "note $note: acknowledged $acked saves (revision $revision), stored: $stored" >&2
        lost=$((lost + 1))
    fi
done < "$scratch/acked.txt"
echo "notes checked: $(wc -l < "$scratch/acked.txt"); wrong or short: $lost"
[ "$lost" -eq 0 ]
