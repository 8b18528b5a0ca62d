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
. "$here/lib.sh"
wrk_args=${WRK_ARGS:--t2 -c50 -d10s}

# Requests per second of one wrk run.
measure() {
    wrk $wrk_args "$1" | awk '/^Requests\/sec:/ { print $2 }'
}

inside() {
    binary=$1
    make_scratch "${TMPDIR:-/tmp}" orvi-bench TMPDIR
    mkdir -p "$scratch/www"

    # Start-up: the median of five cold starts.
    local starts=()
    for _ in 1 2 3 4 5; do
        start_server -c "$scratch/content"
        starts+=("$startup_ms")
        stop_server
    done
    local startup
    startup=$(printf '%s\n' "${starts[@]}" | sort -n | sed -n 3p)

    start_server -c "$scratch/content"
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
    start_nginx "$scratch/nginx.conf" "http://127.0.0.1:$nginx_port/favicon.svg"
    for f in favicon.svg "$big"; do
        if ! curl -sf "http://127.0.0.1:$nginx_port/$f" | cmp -s - "$scratch/www/$f"; then
            echo "nginx does not serve the server's $f" >&2
            exit 1
        fi
    done

    printf 'wrk %s, keep-alive; %s\n\n' "$wrk_args" "$(cpu_line)"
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
    stop_nginx
    stop_server
}

run_in_netns build_release -- "$@"
