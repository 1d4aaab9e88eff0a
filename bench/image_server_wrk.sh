#!/bin/sh
# Requests per second and latency of the image server (bench/image_server_alone.cpp) against two anchors
# serving the same files on loopback: a bare static server on the HTTP library the other servers use
# (bench/bare_static_server.cpp) and Debian's nginx with one worker and sendfile, each with wrk at 8 and
# 64 connections; the last columns are the image server's figures over nginx's. Installs wrk and nginx
# from Debian when missing (needs root then). PENVARA_IMAGE_SERVER names another build of
# image_server_alone to measure (an earlier version, say).
# Usage: bench/image_server_wrk.sh BUILD_FOLDER [SECONDS]   (the build needs -DPENVARA_BUILD_BENCHMARKS=ON)
# As root it runs in a network namespace of its own, so the fixed port 10751 cannot meet another
# program's server; otherwise ports 10751-10753 must be free.
set -eu
if [ -z "${PENVARA_BENCH_NETNS:-}" ] && [ "$(id -u)" = 0 ] && unshare -n true 2>/dev/null; then
    export PENVARA_BENCH_NETNS=1
    exec unshare -n sh -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
build=$(cd "${1:?usage: image_server_wrk.sh BUILD_FOLDER [SECONDS]}" && pwd)
seconds=${2:-10}
missing=""
command -v wrk >/dev/null || missing="$missing wrk"
command -v nginx >/dev/null || [ -x /usr/sbin/nginx ] || missing="$missing nginx"
if [ -n "$missing" ]; then
    echo "installing$missing" >&2
    apt-get install -y -q $missing >&2 || { echo "cannot install$missing" >&2; exit 1; }
fi
nginx=$(command -v nginx || echo /usr/sbin/nginx)
image_server=${PENVARA_IMAGE_SERVER:-$build/bench/image_server_alone}
[ -x "$image_server" ] && [ -x "$build/bench/bare_static_server" ] || {
    echo "build image_server_alone and bare_static_server first (-DPENVARA_BUILD_BENCHMARKS=ON)" >&2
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
chmod 755 "$scratch"  # nginx's workers run as another user

imgs="$scratch/workspace/imgs"
mkdir -p "$scratch/home" "$imgs" "$scratch/nginx/logs"
head -c 1024 /dev/urandom > "$imgs/icon.png"
head -c 51200 /dev/urandom > "$imgs/photo.png"
head -c 1048576 /dev/urandom > "$imgs/poster.png"
chmod -R a+rX "$scratch/workspace"

HOME="$scratch/home" "$image_server" "$imgs" 10751 > "$scratch/penvara.log" 2>&1 &
pids="$pids $!"
pid_10751=$!
"$build/bench/bare_static_server" "$imgs" 10752 > "$scratch/bare.log" 2>&1 &
pids="$pids $!"
pid_10752=$!
cat > "$scratch/nginx.conf" <<CONF
worker_processes 1;
pid $scratch/nginx/nginx.pid;
error_log $scratch/nginx/error.log;
events { worker_connections 1024; }
http {
    access_log off;
    sendfile on;
    client_body_temp_path $scratch/nginx/body;
    proxy_temp_path $scratch/nginx/proxy;
    fastcgi_temp_path $scratch/nginx/fastcgi;
    uwsgi_temp_path $scratch/nginx/uwsgi;
    scgi_temp_path $scratch/nginx/scgi;
    types { image/png png; }
    server {
        listen 127.0.0.1:10753;
        root $imgs;
        add_header Access-Control-Allow-Origin "*" always;
        add_header Cache-Control "public, max-age=3600";
    }
}
CONF
"$nginx" -p "$scratch/nginx" -c "$scratch/nginx.conf" -g 'daemon off;' 2> "$scratch/nginx.log" &
pids="$pids $!"
nginx_master=$!

await() {  # URL NAME LOG
    tries=0
    until curl -sf --max-time 2 -o /dev/null "$1"; do
        tries=$((tries + 1))
        [ "$tries" -lt 100 ] || { echo "$2 did not start" >&2; cat "$3" >&2; exit 1; }
        sleep 0.1
    done
}
await http://localhost:10751/icon.png "the image server" "$scratch/penvara.log"
await http://localhost:10752/icon.png "the bare server" "$scratch/bare.log"
await http://localhost:10753/icon.png "nginx" "$scratch/nginx.log"
pid_10753=$(pgrep -P "$nginx_master" | head -1)  # the one worker does the serving

# CPU time a process has used, in clock ticks: on a loaded machine, CPU per request is the steadier figure.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)

# wrk's latency figure in milliseconds.
ms() { echo "$1" | awk '/us$/ {printf "%.3f", $1 / 1000} /ms$/ {printf "%.3f", $1 + 0} /[0-9]s$/ && !/ms$/ && !/us$/ {printf "%.3f", $1 * 1000}'; }
echo "| file | connections | image server req/s (p50 / p99) CPU µs/req | bare server | nginx | req/s vs nginx | p99 vs nginx | CPU/req vs nginx |"
echo "|---|---|---|---|---|---|---|---|"
for image in icon.png photo.png poster.png; do
    for connections in 8 64; do
        line="| $image ($(stat -c %s "$imgs/$image") B) | $connections |"
        for port in 10751 10752 10753; do
            eval "pid=\$pid_$port"
            before=$(ticks "$pid")
            out=$(wrk -t2 -c"$connections" -d"${seconds}s" --latency "http://localhost:$port/$image")
            used=$(($(ticks "$pid") - before))
            if echo "$out" | grep -q "Non-2xx"; then
                echo "wrk saw failed answers on port $port:" >&2
                echo "$out" >&2
                exit 1
            fi
            # Requests still unanswered after wrk's 2 s are counted, not hidden.
            timeouts=$(echo "$out" | sed -n 's/.*timeout \([0-9]*\).*/\1/p')
            rps=$(echo "$out" | awk '/Requests\/sec/ {printf "%.0f", $2}')
            p50=$(echo "$out" | awk '$1 == "50%" {print $2}')
            p99=$(echo "$out" | awk '$1 == "99%" {print $2}')
            [ -n "$rps" ] || { echo "no figure from wrk on port $port" >&2; echo "$out" >&2; exit 1; }
            cpu=$(awk -v t="$used" -v hz="$hz" -v r="$rps" -v s="$seconds" 'BEGIN {printf "%.1f", t / hz * 1e6 / (r * s)}')
            line="$line $rps ($p50 / $p99) $cpu${timeouts:+, $timeouts timed out} |"
            case $port in
                10751) ours_rps=$rps ours_p99=$(ms "$p99") ours_cpu=$cpu ;;
                10753) line="$line $(awk -v a="$ours_rps" -v b="$rps" 'BEGIN {printf "%.2f", a / b}') |"
                       line="$line $(awk -v a="$ours_p99" -v b="$(ms "$p99")" 'BEGIN {printf "%.2f", a / b}') |"
                       line="$line $(awk -v a="$ours_cpu" -v b="$cpu" 'BEGIN {printf "%.2f", a / b}') |" ;;
            esac
        done
        echo "$line"
    done
done
