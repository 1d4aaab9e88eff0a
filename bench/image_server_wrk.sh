#!/bin/sh
# Requests per second of the image server, measured with wrk on loopback against the real program.
# Usage: bench/image_server_wrk.sh BUILD_FOLDER [SECONDS]   (port 10751 must be free)
set -eu
build=${1:?usage: image_server_wrk.sh BUILD_FOLDER [SECONDS]}
seconds=${2:-10}
scratch=$(mktemp -d)
pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT INT TERM

mkdir -p "$scratch/home" "$scratch/workspace/imgs"
head -c 1024 /dev/urandom > "$scratch/workspace/imgs/icon.png"
head -c 51200 /dev/urandom > "$scratch/workspace/imgs/photo.png"
head -c 1048576 /dev/urandom > "$scratch/workspace/imgs/poster.png"

HOME="$scratch/home" "$build/penvara" --serve --port 10799 "$scratch/workspace" > "$scratch/serve.log" 2>&1 &
pid=$!
tries=0
until curl -sf -o /dev/null http://localhost:10751/icon.png; do
    tries=$((tries + 1))
    [ "$tries" -lt 100 ] || { echo "the image server did not start" >&2; cat "$scratch/serve.log" >&2; exit 1; }
    sleep 0.1
done

for image in icon.png photo.png poster.png; do
    echo "== $image ($(stat -c %s "$scratch/workspace/imgs/$image") bytes)"
    wrk -t2 -c8 -d"${seconds}s" --latency "http://localhost:10751/$image"
done
