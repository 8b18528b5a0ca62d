#!/bin/bash
# WebDAV transfers of orvi_editor_admin against nginx's WebDAV module: large
# GET and PUT throughput, many concurrent clients with small files, and the
# server's peak memory while it receives a 1 GiB file. See bench/README.md.
#
#   bench/run_dav.sh            build a Release binary and the load driver,
#                               then measure
#
# Environment:
#   BENCH_BUILD_DIR  build directory (default: <repo>/build-bench, shared
#                    with run_static.sh)
#   BENCH_DAV_DIR    where the scratch directory with both served trees goes
#                    (default: the build directory; it must not be a tmpfs,
#                    or the figures say nothing about a disk). Needs about
#                    4 GB free.
#   BENCH_BIG_MB     size of the GET/PUT file in MiB (default: 512)
#   BENCH_HUGE_MB    size of the file whose PUT the memory peak is read
#                    during, in MiB (default: 1024)
#   BENCH_REPEAT     repetitions of each big transfer (default: 3)
#   BENCH_CLIENTS, BENCH_PAIRS, BENCH_SMALL_BYTES
#                    the concurrent load: clients, PUT+GET pairs per client,
#                    file size (default: 200, 50, 4096)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
big_mb=${BENCH_BIG_MB:-512}
huge_mb=${BENCH_HUGE_MB:-1024}
repeat=${BENCH_REPEAT:-3}
clients=${BENCH_CLIENTS:-200}
pairs=${BENCH_PAIRS:-50}
small_bytes=${BENCH_SMALL_BYTES:-4096}

# Bytes per second to MB/s (10^6 bytes).
mbps() { awk -v b="$1" 'BEGIN { printf "%.0f", b / 1e6 }'; }

# The best (largest) of the numbers given.
best() { printf '%s\n' "$@" | sort -g | tail -1; }

# One GET of URL $1 into nothing, which must be $2 bytes; prints bytes/s.
get_rate() {
    local out code size time
    out=$(curl -s -o /dev/null -w '%{http_code} %{size_download} %{time_total}' "$1") || true
    read -r code size time <<<"$out"
    if [ "$code" != 200 ] || [ "$size" != "$2" ]; then
        echo "GET $1: status $code, $size bytes (expected 200, $2 bytes)" >&2
        exit 1
    fi
    awk -v s="$size" -v t="$time" 'BEGIN { printf "%.0f", s / t }'
}

# One PUT of file $2 to URL $1, which must be created; prints bytes/s.
put_rate() {
    local out code size time
    out=$(curl -s -o /dev/null -w '%{http_code} %{size_upload} %{time_total}' -T "$2" "$1") || true
    read -r code size time <<<"$out"
    if [ "$code" != 201 ] || [ "$size" != "$(stat -c %s "$2")" ]; then
        echo "PUT $1: status $code, $size bytes sent (expected 201, $(stat -c %s "$2"))" >&2
        exit 1
    fi
    awk -v s="$size" -v t="$time" 'BEGIN { printf "%.0f", s / t }'
}

# Writes $2 MiB of random bytes to $1.
random_file() { head -c "$(($2 * 1048576))" /dev/urandom >"$1"; }

# CPU time of process $1 (all its threads, user and system) in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# The concurrent load against base URL path $2 on port $1, served by process
# $3; sets load_* from the driver's key=value line, load_listen_drops and
# load_cpu_s (the serving process's CPU seconds). Errors are reported, not
# fatal.
run_load() {
    local line drops_before cpu_before
    drops_before=$(listen_drops)
    cpu_before=$(cpu_ticks "$3")
    line=$("$build/dav_load" 127.0.0.1 "$1" "$2" "$clients" "$pairs" "$small_bytes" \
        2>"$scratch/load-errors.txt") || true
    load_listen_drops=$(($(listen_drops) - drops_before))
    load_cpu_s=$(awk -v t=$(($(cpu_ticks "$3") - cpu_before)) -v hz="$(getconf CLK_TCK)" \
        'BEGIN { printf "%.2f", t / hz }')
    if [ -z "$line" ]; then
        echo "the load driver failed:" >&2
        cat "$scratch/load-errors.txt" >&2
        exit 1
    fi
    eval "$(printf '%s\n' "$line" | tr ' ' '\n' | sed 's/^/load_/')"
    sed 's/^/  /' "$scratch/load-errors.txt" >&2
}

# Peak resident memory of process $1 while PUT of file $2 to URL $3 runs;
# prints kB. Also checks that the stored copy $4 has the file's size.
rss_during_put() {
    local pid=$1 file=$2 url=$3 stored=$4
    put_rate "$url" "$file" >/dev/null
    if [ "$(stat -c %s "$stored")" != "$(stat -c %s "$file")" ]; then
        echo "PUT $url stored $(stat -c %s "$stored") bytes of $(stat -c %s "$file")" >&2
        exit 1
    fi
    peak_rss_kb "$pid"
}

inside() {
    binary=$1
    make_scratch "${BENCH_DAV_DIR:-$build}" dav-bench BENCH_DAV_DIR
    mkdir -p "$scratch/nginx/root"

    local orvi_url=http://127.0.0.1:$server_port/dav nginx_url=http://127.0.0.1:$nginx_port
    local orvi_root=$scratch/orvi nginx_root=$scratch/nginx/root

    # Guest mode: credentials are checked per request and cost next to
    # nothing, but keeping them out leaves the transfer itself measured.
    start_server -c "$orvi_root" --dav-guest
    sed -e "s|@PREFIX@|$scratch|g" -e "s|@ROOT@|$nginx_root|g" \
        -e "s|@BODY_TEMP@|$scratch/nginx/body|g" -e "s|@USER@|$(id -un)|g" -e "s|@GROUP@|$(id -gn)|g" \
        "$here/nginx-dav.conf" >"$scratch/nginx.conf"
    start_nginx "$scratch/nginx.conf" "$nginx_url/"

    local big=$scratch/src/big.bin big_bytes=$((big_mb * 1048576))
    random_file "$big" "$big_mb"
    cp "$big" "$orvi_root/get.bin"
    cp "$big" "$nginx_root/get.bin"
    sync

    # Both must hand back exactly the bytes they hold before anything counts.
    local name url
    for url in "$orvi_url" "$nginx_url"; do
        if ! curl -sf "$url/get.bin" | cmp -s - "$big"; then
            echo "GET $url/get.bin does not return the file" >&2
            exit 1
        fi
    done

    local orvi_get=() nginx_get=() orvi_put=() nginx_put=() i
    # Which server goes first alternates, so neither always finds the other's
    # writeback still running.
    local who
    for ((i = 0; i < repeat; i++)); do
        for who in $(if ((i % 2)); then echo nginx orvi; else echo orvi nginx; fi); do
            if [ "$who" = orvi ]; then
                orvi_get+=("$(get_rate "$orvi_url/get.bin" "$big_bytes")")
            else
                nginx_get+=("$(get_rate "$nginx_url/get.bin" "$big_bytes")")
            fi
        done
    done
    for ((i = 0; i < repeat; i++)); do
        rm -f "$orvi_root/put.bin" "$nginx_root/put.bin"
        for who in $(if ((i % 2)); then echo nginx orvi; else echo orvi nginx; fi); do
            sync
            if [ "$who" = orvi ]; then
                orvi_put+=("$(put_rate "$orvi_url/put.bin" "$big")")
            else
                nginx_put+=("$(put_rate "$nginx_url/put.bin" "$big")")
            fi
        done
    done
    for name in "$orvi_root/put.bin" "$nginx_root/put.bin"; do
        if ! cmp -s "$name" "$big"; then
            echo "PUT stored something else than was sent: $name" >&2
            exit 1
        fi
    done
    rm -f "$orvi_root/put.bin" "$nginx_root/put.bin" "$orvi_root/get.bin" "$nginx_root/get.bin"
    sync

    # Many clients at once, each on its own keep-alive connection.
    mkdir "$orvi_root/load" "$nginx_root/load"
    run_load "$server_port" /dav/load/ "$server_pid"
    local orvi_load_s=$load_seconds orvi_load_rps=$load_req_per_s orvi_load_err=$load_errors
    local orvi_load_p50=$load_p50_ms orvi_load_p99=$load_p99_ms orvi_load_max=$load_max_ms
    local orvi_load_conn=$load_connect_max_ms orvi_load_drops=$load_listen_drops orvi_load_cpu=$load_cpu_s
    run_load "$nginx_port" /load/ "$nginx_pid"
    local nginx_load_s=$load_seconds nginx_load_rps=$load_req_per_s nginx_load_err=$load_errors
    local nginx_load_p50=$load_p50_ms nginx_load_p99=$load_p99_ms nginx_load_max=$load_max_ms
    local nginx_load_conn=$load_connect_max_ms nginx_load_drops=$load_listen_drops nginx_load_cpu=$load_cpu_s
    local orvi_rss_after_load
    orvi_rss_after_load=$(peak_rss_kb "$server_pid")
    rm -rf "$orvi_root/load" "$nginx_root/load"

    # Memory while receiving a 1 GiB file: fresh processes, so the peak is
    # that of the upload alone.
    local huge=$scratch/src/huge.bin orvi_huge_rss nginx_huge_rss orvi_idle_rss
    for ((i = 0; i < (huge_mb + big_mb - 1) / big_mb; i++)); do cat "$big"; done |
        head -c "$((huge_mb * 1048576))" >"$huge"
    rm -f "$big"
    sync
    stop_server
    stop_nginx
    start_server -c "$orvi_root" --dav-guest
    start_nginx "$scratch/nginx.conf" "$nginx_url/"
    orvi_idle_rss=$(peak_rss_kb "$server_pid")
    orvi_huge_rss=$(rss_during_put "$server_pid" "$huge" "$orvi_url/huge.bin" "$orvi_root/huge.bin")
    nginx_huge_rss=$(rss_during_put "$nginx_pid" "$huge" "$nginx_url/huge.bin" "$nginx_root/huge.bin")

    local orvi_get_best orvi_get_med nginx_get_best nginx_get_med orvi_put_med nginx_put_med
    orvi_get_best=$(best "${orvi_get[@]}") orvi_get_med=$(median "${orvi_get[@]}")
    nginx_get_best=$(best "${nginx_get[@]}") nginx_get_med=$(median "${nginx_get[@]}")
    orvi_put_med=$(median "${orvi_put[@]}") nginx_put_med=$(median "${nginx_put[@]}")

    local row='%-42s %22s %22s %8s\n'
    printf 'guest mode; files on %s (%s); %s\n' "$scratch_base" "$scratch_fs" "$(cpu_line)"
    printf 'big file %d MiB (warm page cache for GET), %d runs each; load %d clients x %d PUT+GET of %d bytes\n\n' \
        "$big_mb" "$repeat" "$clients" "$pairs" "$small_bytes"
    # shellcheck disable=SC2059
    {
        printf "$row" "" "orvi" "nginx" "ratio"
        printf "$row" "GET $big_mb MiB, best MB/s" "$(mbps "$orvi_get_best")" "$(mbps "$nginx_get_best")" \
            "$(ratio "$orvi_get_best" "$nginx_get_best")"
        printf "$row" "GET $big_mb MiB, median MB/s" "$(mbps "$orvi_get_med")" "$(mbps "$nginx_get_med")" \
            "$(ratio "$orvi_get_med" "$nginx_get_med")"
        printf "$row" "PUT $big_mb MiB, median MB/s" "$(mbps "$orvi_put_med")" "$(mbps "$nginx_put_med")" \
            "$(ratio "$orvi_put_med" "$nginx_put_med")"
        printf "$row" "load: total seconds" "$orvi_load_s" "$nginx_load_s" ""
        printf "$row" "load: requests/s" "$orvi_load_rps" "$nginx_load_rps" \
            "$(ratio "$orvi_load_rps" "$nginx_load_rps")"
        printf "$row" "load: latency p50 / p99 / max, ms" "$orvi_load_p50 / $orvi_load_p99 / $orvi_load_max" \
            "$nginx_load_p50 / $nginx_load_p99 / $nginx_load_max" ""
        printf "$row" "load: slowest connect, ms" "$orvi_load_conn" "$nginx_load_conn" ""
        printf "$row" "load: CPU seconds of the serving process" "$orvi_load_cpu" "$nginx_load_cpu" \
            "$(ratio "$orvi_load_cpu" "$nginx_load_cpu")"
        printf "$row" "load: errors" "$orvi_load_err" "$nginx_load_err" ""
        printf "$row" "load: connects dropped, listen queue full" "$orvi_load_drops" "$nginx_load_drops" ""
        printf "$row" "peak RSS, fresh, kB" "$orvi_idle_rss" "" ""
        printf "$row" "peak RSS after transfers and load, kB" "$orvi_rss_after_load" "" ""
        printf "$row" "peak RSS during $huge_mb MiB PUT, kB" "$orvi_huge_rss" "$nginx_huge_rss" ""
    }
    echo
    printf 'each run, MB/s: GET orvi %s; GET nginx %s; PUT orvi %s; PUT nginx %s\n' \
        "$(for r in "${orvi_get[@]}"; do mbps "$r"; echo -n ' '; done)" \
        "$(for r in "${nginx_get[@]}"; do mbps "$r"; echo -n ' '; done)" \
        "$(for r in "${orvi_put[@]}"; do mbps "$r"; echo -n ' '; done)" \
        "$(for r in "${nginx_put[@]}"; do mbps "$r"; echo -n ' '; done)"
    stop_nginx
    stop_server
    if [ "$orvi_load_err" != 0 ]; then
        echo "the server answered $orvi_load_err of the load's requests wrongly" >&2
        exit 1
    fi
}

run_in_netns build_release build_driver -- "$@"
