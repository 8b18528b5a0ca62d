#!/bin/bash
# Static-file throughput of orvi_editor_admin against nginx, plus the server's
# peak memory and start-up time. See bench/README.md.
#
#   bench/run_static.sh            build a Release binary, then measure
#
# Environment:
#   BENCH_BUILD_DIR  build directory (default: <repo>/build-bench)
#   BENCH_BUNDLE_JS  editor-component.bundle.js to embed (default: the one the
#                    build embeds, or a generated 1.3 MB stand-in while that
#                    one is still a small placeholder)
#   WRK_ARGS         wrk load (default: -t2 -c50 -d10s)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=${BENCH_BUILD_DIR:-$repo/build-bench}
wrk_args=${WRK_ARGS:--t2 -c50 -d10s}
server_port=8080
nginx_port=8081
big=editor-component.bundle.js

# A deterministic script-like file of exactly 1,300,000 bytes: the size the
# real bundle will have, so the big-file figures mean something before it
# exists.
make_standin_bundle() {
    awk 'BEGIN {
        for (left = 1300000; left > 0; left -= length(line)) {
            i++
            line = sprintf("function f%d(a,b){return (a*%d+b)%%%d;}\n", i, i, i % 97 + 1)
            if (length(line) > left) line = substr(line, 1, left)
            printf "%s", line
        }
    }' >"$1"
}

build_release() {
    local bundle=${BENCH_BUNDLE_JS:-}
    if [ -z "$bundle" ]; then
        bundle=$repo/static/$big
        if [ ! -f "$bundle" ] || [ "$(stat -c %s "$bundle")" -lt 1000000 ]; then
            mkdir -p "$build"
            # Embedded files are served under their file name.
            bundle=$build/standin/$big
            mkdir -p "$build/standin"
            # Written once: a new timestamp would re-embed it on every run.
            [ -f "$bundle" ] || make_standin_bundle "$bundle"
            echo "note: $repo/static/$big is a small placeholder; embedding a" \
                "generated 1.3 MB stand-in ($bundle)" >&2
        fi
    fi
    # Always passed: the cache would otherwise keep an earlier choice.
    cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVI_BUILD_TESTS=OFF \
        -DORVI_BUNDLE_JS="$bundle" >/dev/null
    ninja -C "$build" orvi_editor_admin >/dev/null
}

now_us() { echo "${EPOCHREALTIME/./}"; }

# Starts the server in $scratch, waits for its "Listening on" line and sets
# server_pid and startup_ms.
start_server() {
    local fifo=$scratch/stdout.fifo line t0
    rm -f "$fifo"
    mkfifo "$fifo"
    exec 3<>"$fifo"  # read-write: opening does not wait for the writer
    t0=$(now_us)
    (cd "$scratch/run" && exec env -i HOME="$scratch/home" "$binary" -c "$scratch/content" \
        >"$fifo" 2>"$scratch/server-stderr.txt") &
    server_pid=$!
    while :; do
        if ! read -r -t 10 line <&3; then
            echo "server did not start; stderr:" >&2
            cat "$scratch/server-stderr.txt" >&2
            exit 1
        fi
        case $line in "Listening on "*) break ;; esac
    done
    startup_ms=$(awk -v us=$(($(now_us) - t0)) 'BEGIN { printf "%.1f", us / 1000 }')
}

stop_server() {
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    exec 3<&-
}

# Requests per second of one wrk run.
measure() {
    wrk $wrk_args "$1" | awk '/^Requests\/sec:/ { print $2 }'
}

peak_rss_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status"; }

inside() {
    binary=$1
    scratch=$(mktemp -d /tmp/orvi-bench-XXXXXX)
    server_pid='' nginx_pid=''
    trap 'kill $server_pid $nginx_pid 2>/dev/null || true; rm -rf "$scratch"' EXIT
    mkdir -p "$scratch/run" "$scratch/home" "$scratch/content" "$scratch/www"

    # Start-up: the median of five cold starts.
    local starts=()
    for _ in 1 2 3 4 5; do
        start_server
        starts+=("$startup_ms")
        stop_server
    done
    local startup
    startup=$(printf '%s\n' "${starts[@]}" | sort -n | sed -n 3p)

    start_server
    # nginx serves the bytes the server itself sends.
    for f in favicon.svg "$big"; do
        if ! curl -sf "http://127.0.0.1:$server_port/$f" -o "$scratch/www/$f"; then
            echo "the server does not serve $f" >&2
            exit 1
        fi
    done
    chmod -R a+rX "$scratch"  # nginx workers may run as another user
    sed -e "s|@PREFIX@|$scratch|g" -e "s|@ROOT@|$scratch/www|g" "$here/nginx-static.conf" \
        >"$scratch/nginx.conf"
    /usr/sbin/nginx -p "$scratch" -e "$scratch/nginx-error.log" -c "$scratch/nginx.conf" &
    nginx_pid=$!
    for _ in $(seq 100); do
        curl -sf -o /dev/null "http://127.0.0.1:$nginx_port/favicon.svg" && break
        sleep 0.05
    done
    for f in favicon.svg "$big"; do
        if ! curl -sf "http://127.0.0.1:$nginx_port/$f" | cmp -s - "$scratch/www/$f"; then
            echo "nginx does not serve the server's $f" >&2
            exit 1
        fi
    done

    printf 'wrk %s, keep-alive; %s, %s CPUs\n\n' "$wrk_args" \
        "$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)" "$(nproc)"
    printf '%-28s %10s %14s %14s %8s %10s\n' "file" "bytes" "orvi req/s" "nginx req/s" "ratio" \
        "orvi MB/s"
    for f in favicon.svg "$big"; do
        local size orvi nginx
        size=$(stat -c %s "$scratch/www/$f")
        orvi=$(measure "http://127.0.0.1:$server_port/$f")
        nginx=$(measure "http://127.0.0.1:$nginx_port/$f")
        printf '%-28s %10s %14s %14s %8s %10s\n' "$f" "$size" "$orvi" "$nginx" \
            "$(awk -v a="$orvi" -v b="$nginx" 'BEGIN { printf "%.2f", a / b }')" \
            "$(awk -v r="$orvi" -v n="$size" 'BEGIN { printf "%.0f", r * n / 1e6 }')"
    done
    echo
    echo "server peak RSS (VmHWM): $(peak_rss_kb "$server_pid") kB"
    echo "server start-up to \"Listening on\": $startup ms (median of 5)"
    local nginx_worker
    nginx_worker=$(pgrep -P "$nginx_pid" | head -1 || true)
    [ -n "$nginx_worker" ] && echo "nginx worker peak RSS (VmHWM): $(peak_rss_kb "$nginx_worker") kB"
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
    stop_server
}

if [ "${1:-}" = "--inside" ]; then
    inside "$2"
else
    build_release
    # A private network namespace: the fixed ports are free and nothing else
    # competes for loopback.
    exec "$repo/scripts/in-netns.sh" "$0" --inside "$build/orvi_editor_admin"
fi
