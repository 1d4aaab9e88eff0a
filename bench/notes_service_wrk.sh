#!/bin/sh
# Requests per second and 99th-percentile latency of penvara-notes under wrk on loopback, against the
# same database work behind a bare server on the same HTTP library (bench/notes_bare_server.cpp): the
# listing of 1,000 notes and the save of a 100 KB note, each with wrk at 8 connections (the listing on 2
# threads, the saves on 8, one a connection, so each save follows the answer to the one before).
# Usage: bench/notes_service_wrk.sh BUILD_FOLDER [SECONDS] [ROUNDS]   (needs -DPENVARA_BUILD_BENCHMARKS=ON)
# Needs wrk, sqlite3, curl and python3. Both servers run on the same fresh database; wrk measures one at a
# time.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: notes_service_wrk.sh BUILD_FOLDER [SECONDS] [ROUNDS]}" && pwd)
seconds=${2:-10}
rounds=${3:-2}
for tool in wrk sqlite3 curl python3; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done
[ -x "$build/penvara-notes" ] && [ -x "$build/bench/notes_bare_server" ] || {
    echo "build penvara-notes and notes_bare_server first (-DPENVARA_BUILD_BENCHMARKS=ON)" >&2
    exit 1
}

scratch=$(mktemp -d)
pids=""
cleanup() {
    for p in $pids; do
        kill "$p" 2>/dev/null || true
        wait "$p" 2>/dev/null || true
    done
    rm -rf "$scratch"
}
trap cleanup EXIT INT TERM

db="$scratch/notes.sqlite3"
printf 'bench-password\n' | "$build/penvara-notes" adduser bench --database "$db" >/dev/null
# 1,000 entries, one in ten a folder, straight into the database.
sqlite3 "$db" "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)
  INSERT INTO notes (user_id, parent_id, type, title, created_at, updated_at)
  SELECT 1, NULL, CASE WHEN i % 10 = 0 THEN 'folder' ELSE 'note' END, 'note number ' || i,
         '2024-05-01T08:30:00.000Z', '2024-05-01T08:30:00.000Z' FROM n;"

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

"$build/penvara-notes" --listen 127.0.0.1:0 --database "$db" > "$scratch/service.log" 2>&1 &
pids="$pids $!"
tries=0
until grep -q 'serving at' "$scratch/service.log"; do
    tries=$((tries + 1))
    [ "$tries" -lt 100 ] || { echo "penvara-notes did not start" >&2; cat "$scratch/service.log" >&2; exit 1; }
    sleep 0.1
done
service=$(sed -n 's/.*serving at \(http:[^ ]*\)\/cfapi.*/\1/p' "$scratch/service.log")

# Log in as the page does; the picture code is read from the database.
token=$(curl -sf "$service/cfapi/captcha" | python3 -c 'import json, sys; print(json.load(sys.stdin)["token"])')
code=$(sqlite3 "$db" "SELECT code FROM picture_codes WHERE token = '$token'")
curl -sf -D "$scratch/login.head" -o "$scratch/login.json" -H 'Content-Type: application/json' \
    -d "{\"username\":\"bench\",\"password\":\"bench-password\",\"captcha_token\":\"$token\",\"captcha_code\":\"$code\"}" \
    "$service/cfapi/login" >/dev/null
cookie=$(sed -n 's/^Set-Cookie: \([^;]*\);.*/\1/p' "$scratch/login.head")
secret=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["secret"])' "$scratch/login.json")
[ -n "$cookie" ] && [ -n "$secret" ] || { echo "login failed" >&2; exit 1; }

python3 - "$scratch/content.json" <<'PY'
import json, random, string, sys
random.seed(1)
content = "".join(random.choice(string.ascii_letters + string.digits + "!#$%&()*+,./:;<=>?@[]^_`{|}~") for _ in range(100 * 1024))
open(sys.argv[1], "w").write(json.dumps(content))
PY

# Each run of saves gets 16 fresh notes at revision 1, which bench/notes_save.lua saves in turn, every
# save on top of the revision the one before made.
save_notes() {
    sqlite3 "$db" "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 16)
      INSERT INTO notes (user_id, type, title, created_at, updated_at)
      SELECT 1, 'note', 'save ' || i, '2024-05-01T08:30:00.000Z', '2024-05-01T08:30:00.000Z' FROM n RETURNING id" \
        | while read -r id; do echo "$id $cookie $secret"; done > "$scratch/notes.txt"
}

measure() {  # NAME URL THREADS [wrk options...]
    name=$1
    url=$2
    threads=$3
    shift 3
    out=$(wrk -t"$threads" -c8 -d"${seconds}s" --timeout 30s --latency "$url" "$@")
    rps=$(echo "$out" | sed -n 's/^Requests\/sec: *\([0-9.]*\).*/\1/p')
    p99=$(echo "$out" | sed -n 's/^ *99% *\([0-9.]*[a-z]*\).*/\1/p')
    errors=$(echo "$out" | sed -n 's/^ *Non-2xx or 3xx responses: *\([0-9]*\).*/\1/p')
    printf '| %s | %s | %s | %s |\n' "$name" "$rps" "$p99" "${errors:-0}"
}

bare_port=$(free_port)
"$build/bench/notes_bare_server" "$db" "$bare_port" 1 > "$scratch/bare.log" 2>&1 &
pids="$pids $!"
bare="http://127.0.0.1:$bare_port"
tries=0
until curl -sf -o /dev/null "$bare/cfapi/notes"; do
    tries=$((tries + 1))
    [ "$tries" -lt 100 ] || { echo "notes_bare_server did not start" >&2; cat "$scratch/bare.log" >&2; exit 1; }
    sleep 0.1
done

# The two sides take turns, so a change in the machine's load falls on both.
echo "| run | requests/s | p99 | non-2xx |"
echo "|---|---|---|---|"
round=1
while [ "$round" -le "$rounds" ]; do
    measure "penvara-notes: list of 1,000 notes" "$service/cfapi/notes" 2 -H "Cookie: $cookie" \
        -H "X-Notes-Secret: $secret"
    measure "bare handler: list of 1,000 notes" "$bare/cfapi/notes" 2
    save_notes
    measure "penvara-notes: save of a 100 KB note" "$service" 8 -s "$here/notes_save.lua" -- "$scratch/content.json" \
        "$scratch/notes.txt" 8
    save_notes
    measure "bare handler: save of a 100 KB note" "$bare" 8 -s "$here/notes_save.lua" -- "$scratch/content.json" \
        "$scratch/notes.txt" 8
    round=$((round + 1))
done
