#!/bin/bash
# A bounded load on one server: many concurrent keep-alive connections for a
# fixed time over pages, embedded files and /rpc (wrk with load_mix.lua, and
# a second wrk with load_count.lua for the 1.4 MB bundle) and WebDAV PUT, GET
# and PROPFIND (dav_load --for) at the same time. Fails when any request
# fails, when the server's open descriptors do not return to where they were
# before the load, or when its peak resident memory passes the bound. See
# bench/README.md.
#
#   bench/run_load.sh [options] [BINARY]
#
# Without BINARY it builds the Release binary (lib.sh, in $BENCH_BUILD_DIR,
# default build-bench/) and measures that.
#
# Options:
#   --seconds S        how long the load runs (default 60)
#   --connections N    connections held at once, both wrks' and the driver's
#                      together (default 1000)
#   --dav-clients N    how many of them the WebDAV driver holds (default a
#                      fifth, plus what wrk's even split per thread leaves)
#   --rss-limit-mb M   bound on the server's peak resident memory (default 200)
#   --work DIR         where the driver is built and the scratch directory
#                      goes (default the build directory)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
port=$server_port

# Each DAV client cycles over this many files of this size.
dav_files=4
dav_bytes=8192
password=load-test-password
rpc_call='{"jsonrpc":"2.0","method":"status","params":{},"id":1}'

# The wrk mix, one "kind path" per request in turn; a third call /rpc.
mix=(
    page / embedded /favicon.svg rpc /rpc page /edit embedded /editor-component.min.js
    rpc /rpc page /editor embedded /favicon.svg rpc /rpc
)
# Fetched by the second wrk, on a sixteenth of wrk's connections.
big_path=/editor-component.bundle.js

fd_count() { find "/proc/$1/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l; }

# Server-side sockets of established connections to the port.
established() { ss -Htn state established "( sport = :$port )" | wc -l; }

# Makes the descriptor limit of this shell (and so of the server, wrk and the
# driver it starts) at least $1. Each of them holds up to the full count of
# connections; 1024, a common default soft limit, is not enough.
raise_fd_limit() {
    local need=$1 soft hard
    soft=$(ulimit -Sn) hard=$(ulimit -Hn)
    if [ "$hard" != unlimited ] && [ "$hard" -lt "$need" ]; then
        if ! ulimit -Hn "$need" 2>/dev/null; then
            echo "the open-file limit is $soft (hard $hard); this load needs $need" >&2
            exit 1
        fi
    fi
    if [ "$soft" != unlimited ] && [ "$soft" -lt "$need" ]; then ulimit -Sn "$need"; fi
    fd_limit_note="soft $soft, hard $hard; raised to $(ulimit -Sn) for the test"
    [ "$soft" = "$(ulimit -Sn)" ] && fd_limit_note="soft $soft, hard $hard"
    return 0
}

# Fetches every path of the mix once into $scratch/expected and fills
# wrk_args (KIND PATH FILE ...). The answers must be 200; /rpc's must be the
# JSON-RPC error it gives while nothing is behind it.
fetch_expected() {
    mkdir -p "$scratch/expected"
    local i kind path file code
    wrk_args=()
    for ((i = 0; i < ${#mix[@]}; i += 2)); do
        kind=${mix[i]} path=${mix[i + 1]}
        file=$scratch/expected/$((i / 2))
        if [ "$path" = /rpc ]; then
            code=$(curl -s -o "$file" -w '%{http_code}' -H 'Content-Type: application/json' \
                --data-binary "$rpc_call" "http://127.0.0.1:$port/rpc")
            if ! grep -q '"jsonrpc":"2.0"' "$file" || ! grep -q '"error":{"code":-32603' "$file"; then
                echo "POST /rpc answered something else than its JSON-RPC error: $(head -c 200 "$file")" >&2
                exit 1
            fi
        else
            code=$(curl -s -o "$file" -w '%{http_code}' "http://127.0.0.1:$port$path")
        fi
        if [ "$code" != 200 ]; then
            echo "$path answered $code before the load" >&2
            exit 1
        fi
        wrk_args+=("$kind" "$path" "$file")
    done
    code=$(curl -s -o "$scratch/big" -w '%{http_code}' "http://127.0.0.1:$port$big_path")
    if [ "$code" != 200 ]; then
        echo "$big_path answered $code before the load" >&2
        exit 1
    fi
    big_size=$(stat -c %s "$scratch/big")
    # The script tells answers apart by length.
    local a b
    for a in "$scratch"/expected/*; do
        for b in "$scratch"/expected/*; do
            if [ "$(stat -c %s "$a")" = "$(stat -c %s "$b")" ] && ! cmp -s "$a" "$b"; then
                echo "two answers of the mix differ but have the same length: $a $b" >&2
                exit 1
            fi
        done
    done
}

# Samples the server's descriptors and established connections every half
# second until $scratch/sampling is removed; writes the largest of each.
sample_peaks() {
    local fds conns max_fds=0 max_conns=0
    while [ -e "$scratch/sampling" ]; do
        fds=$(fd_count "$server_pid") conns=$(established)
        ((fds > max_fds)) && max_fds=$fds
        ((conns > max_conns)) && max_conns=$conns
        echo "$max_fds $max_conns" >"$scratch/peaks"
        sleep 0.5
    done
}

# key=value words of line $2 into variables named $1_key.
parse_pairs() {
    local word
    for word in $2; do
        case $word in *=*) printf -v "$1_${word%%=*}" '%s' "${word#*=}" ;; esac
    done
}

per_s() { awk -v n="$1" -v s="$2" 'BEGIN { printf "%.0f", n / s }'; }

inside() {
    binary=$1
    local work=$2 seconds=$3 connections=$4 dav_clients=$5 rss_limit_mb=$6
    # wrk gives each thread the same number of connections and drops the
    # rest: the counts are made multiples of the threads, and the driver
    # takes what is left over.
    local wrk_conns=$((connections - dav_clients)) wrk_threads big_conns big_threads=1
    big_conns=$((wrk_conns / 16))
    ((big_conns >= 1)) || big_conns=1
    ((big_conns >= 2 && $(nproc) > 1)) && big_threads=2
    big_conns=$((big_conns / big_threads * big_threads))
    wrk_conns=$((wrk_conns - big_conns))
    wrk_threads=$(nproc)
    ((wrk_threads > 4)) && wrk_threads=4
    ((wrk_threads > wrk_conns)) && wrk_threads=$wrk_conns
    wrk_conns=$((wrk_conns / wrk_threads * wrk_threads))
    dav_clients=$((connections - wrk_conns - big_conns))
    raise_fd_limit $((connections + 512))

    mkdir -p "$work"
    sampler_pid='' wrk_pid='' big_pid='' dav_pid=''
    exit_pid_names='sampler_pid wrk_pid big_pid dav_pid'
    make_scratch "$work" load --work
    echo "$password" >"$scratch/home/dav-password"

    local t_start
    t_start=$(now_us)
    start_server -c "$scratch/content" --dav-pass-file "$scratch/home/dav-password"
    local auth
    auth="Basic $(printf 'admin:%s' "$password" | base64)"

    fetch_expected
    if [ "$(curl -s -o /dev/null -w '%{http_code}' -X MKCOL -H "Authorization: $auth" \
        "http://127.0.0.1:$port/dav/load/")" != 201 ]; then
        echo "MKCOL /dav/load/ failed before the load" >&2
        exit 1
    fi

    # The baseline: everything the warm-up opened for good is open, and its
    # connections are gone.
    local i
    for ((i = 0; i < 50; i++)); do
        [ "$(established)" = 0 ] && break
        sleep 0.1
    done
    sleep 0.5
    local fds_before rss_idle ticks_before drops_before
    fds_before=$(fd_count "$server_pid")
    rss_idle=$(peak_rss_kb "$server_pid")
    ticks_before=$(cpu_ticks_tree "$server_pid")
    drops_before=$(listen_drops)

    touch "$scratch/sampling"
    echo "0 0" >"$scratch/peaks"
    sample_peaks &
    sampler_pid=$!
    # wrk's timeout only bounds each answer; connecting (a SYN retried after
    # a full listen queue takes a second or more) is not timed by wrk.
    wrk -t"$wrk_threads" -c"$wrk_conns" -d"${seconds}s" --timeout 30s -s "$here/load_mix.lua" \
        "http://127.0.0.1:$port" -- "${wrk_args[@]}" >"$scratch/wrk.txt" 2>&1 &
    wrk_pid=$!
    wrk -t"$big_threads" -c"$big_conns" -d"${seconds}s" --timeout 30s -s "$here/load_count.lua" \
        "http://127.0.0.1:$port$big_path" >"$scratch/big.txt" 2>&1 &
    big_pid=$!
    "$build/dav_load" --for "$seconds" 127.0.0.1 "$port" /dav/load/ "$dav_clients" "$dav_files" \
        "$dav_bytes" "$auth" >"$scratch/dav.txt" 2>"$scratch/dav-errors.txt" &
    dav_pid=$!
    local wrk_status=0 big_exit=0 dav_status=0
    wait "$wrk_pid" || wrk_status=$?
    wait "$big_pid" || big_exit=$?
    wait "$dav_pid" || dav_status=$?
    wrk_pid='' big_pid='' dav_pid=''
    rm -f "$scratch/sampling"
    wait "$sampler_pid" || true
    sampler_pid=''

    local ticks drops fds_peak conns_peak
    ticks=$(($(cpu_ticks_tree "$server_pid") - ticks_before))
    drops=$(($(listen_drops) - drops_before))
    read -r fds_peak conns_peak <"$scratch/peaks"

    # Descriptors back: the clients have gone, the server must have closed
    # every connection and file of theirs.
    local fds_after back_ms='' t0
    t0=$(now_us)
    for ((i = 0; i < 150; i++)); do
        fds_after=$(fd_count "$server_pid")
        if [ "$fds_after" -le "$fds_before" ]; then
            back_ms=$((($(now_us) - t0) / 1000))
            break
        fi
        sleep 0.1
    done
    sleep 2
    fds_after=$(fd_count "$server_pid")
    local alive=yes rss_peak=0
    if kill -0 "$server_pid" 2>/dev/null; then rss_peak=$(peak_rss_kb "$server_pid"); else alive=no; fi
    stop_server
    local total_s
    total_s=$(awk -v us=$(($(now_us) - t_start)) 'BEGIN { printf "%.0f", us / 1e6 }')

    local mix_line big_line dav_line
    mix_line=$(grep '^mix requests=' "$scratch/wrk.txt" || true)
    big_line=$(grep '^big requests=' "$scratch/big.txt" || true)
    dav_line=$(head -n 1 "$scratch/dav.txt")
    mix_requests='' bundle_requests='' dav_requests=''
    parse_pairs mix "$mix_line"
    parse_pairs bundle "$big_line"
    parse_pairs dav "$dav_line"

    local failures=()
    [ "$alive" = yes ] || failures+=("the server is gone")
    if grep -Eq 'AddressSanitizer|LeakSanitizer|runtime error:' "$scratch/server-stderr.txt"; then
        failures+=("the server reported a sanitizer error")
    fi
    if [ -z "$mix_requests" ]; then
        failures+=("wrk printed no figures (status $wrk_status)")
    else
        local socket_errors=$((mix_connect + mix_read + mix_write + mix_timeout))
        ((socket_errors == 0)) ||
            failures+=("wrk: socket errors (connect $mix_connect, read $mix_read, write $mix_write, timeout $mix_timeout)")
        ((mix_status == 0 && mix_wrong_status == 0 && mix_wrong_body == 0)) ||
            failures+=("wrk: $mix_wrong_status wrong statuses ($mix_status of them 4xx/5xx), $mix_wrong_body wrong bodies")
        ((mix_page > 0 && mix_embedded > 0 && mix_rpc > 0)) || failures+=("wrk: a kind got no answer")
    fi
    if [ -z "$bundle_requests" ]; then
        failures+=("the second wrk printed no figures (status $big_exit)")
    else
        local big_socket_errors=$((bundle_connect + bundle_read + bundle_write + bundle_timeout))
        ((big_socket_errors == 0)) ||
            failures+=("wrk on $big_path: socket errors (connect $bundle_connect, read $bundle_read, write $bundle_write, timeout $bundle_timeout)")
        ((bundle_status == 0)) || failures+=("wrk on $big_path: $bundle_status answers 4xx/5xx")
        # Every answer carried the whole file; at most one per connection
        # was cut short when wrk stopped, and each has a header of well
        # under 2 kB.
        ((bundle_requests > 0 && bundle_bytes >= bundle_requests * big_size &&
            bundle_bytes <= (bundle_requests + big_conns) * (big_size + 2048))) ||
            failures+=("wrk on $big_path: $bundle_bytes bytes read for $bundle_requests answers of $big_size")
    fi
    if [ -z "$dav_requests" ]; then
        failures+=("the WebDAV driver printed no figures (status $dav_status)")
    else
        ((dav_errors == 0 && dav_status == 0)) || failures+=("the WebDAV driver: $dav_errors errors")
    fi
    # The load only counts when all connections were open at once, and the
    # server held them (each is one of its descriptors).
    ((conns_peak >= connections && fds_peak - fds_before >= connections)) ||
        failures+=("at most $conns_peak connections were open at once and the server held at most $((fds_peak - fds_before)) descriptors more than idle, not $connections")
    ((fds_after <= fds_before)) || failures+=("the server holds $fds_after descriptors, $fds_before before the load")
    ((rss_peak <= rss_limit_mb * 1024)) || failures+=("peak RSS $rss_peak kB is above $rss_limit_mb MB")

    local answered_s=${mix_seconds:-1} big_s=${bundle_seconds:-1} dav_s=${dav_seconds:-1}
    local row='%-44s %12s %10s\n'
    printf 'load: %d connections (wrk %d in %d threads, wrk on the bundle %d in %d, WebDAV driver %d) for %d s\n' \
        "$connections" "$wrk_conns" "$wrk_threads" "$big_conns" "$big_threads" "$dav_clients" "$seconds"
    printf '%s\n' "$(cpu_line)"
    printf 'open-file limit: %s\n\n' "$fd_limit_note"
    # shellcheck disable=SC2059
    {
        printf "$row" "kind" "answers" "per s"
        printf "$row" "pages (/, /editor, /edit)" "${mix_page:-0}" "$(per_s "${mix_page:-0}" "$answered_s")"
        printf "$row" "embedded files (favicon, min.js)" "${mix_embedded:-0}" \
            "$(per_s "${mix_embedded:-0}" "$answered_s")"
        printf "$row" "embedded bundle ($big_size bytes)" "${bundle_requests:-0}" \
            "$(per_s "${bundle_requests:-0}" "$big_s")"
        printf "$row" "POST /rpc" "${mix_rpc:-0}" "$(per_s "${mix_rpc:-0}" "$answered_s")"
        printf "$row" "WebDAV PUT" "${dav_put:-0}" "$(per_s "${dav_put:-0}" "$dav_s")"
        printf "$row" "WebDAV GET" "${dav_get:-0}" "$(per_s "${dav_get:-0}" "$dav_s")"
        printf "$row" "WebDAV PROPFIND Depth 1" "${dav_propfind:-0}" "$(per_s "${dav_propfind:-0}" "$dav_s")"
        local total=$((${mix_requests:-0} + ${bundle_requests:-0} + ${dav_requests:-0}))
        printf "$row" "all" "$total" "$(per_s "$total" "$seconds")"
    }
    echo
    printf 'wrk: latency p50 / p99 / max %s / %s / %s ms; socket errors: connect %s, read %s, write %s, timeout %s;\n' \
        "${mix_p50_ms:-}" "${mix_p99_ms:-}" "${mix_max_ms:-}" "${mix_connect:-}" "${mix_read:-}" \
        "${mix_write:-}" "${mix_timeout:-}"
    printf '     4xx/5xx %s, other wrong status %s, wrong body %s\n' "${mix_status:-}" \
        "$((${mix_wrong_status:-0} - ${mix_status:-0}))" "${mix_wrong_body:-}"
    printf 'wrk on the bundle: latency p50 / p99 / max %s / %s / %s ms; socket errors: connect %s, read %s, write %s, timeout %s; 4xx/5xx %s\n' \
        "${bundle_p50_ms:-}" "${bundle_p99_ms:-}" "${bundle_max_ms:-}" "${bundle_connect:-}" \
        "${bundle_read:-}" "${bundle_write:-}" "${bundle_timeout:-}" "${bundle_status:-}"
    printf 'WebDAV driver: latency p50 / p99 / max %s / %s / %s ms; slowest connect %s ms; errors %s\n' \
        "${dav_p50_ms:-}" "${dav_p99_ms:-}" "${dav_max_ms:-}" "${dav_connect_max_ms:-}" "${dav_errors:-}"
    printf 'connections open at once, most seen: %s; connects dropped, listen queue full: %s\n' \
        "$conns_peak" "$drops"
    printf 'server CPU seconds: %s\n' "$(awk -v t="$ticks" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.1f", t / hz }')"
    printf 'server descriptors: %s before, %s at most during, %s after (back in %s ms)\n' \
        "$fds_before" "$fds_peak" "$fds_after" "${back_ms:-more than 15000}"
    printf 'server peak RSS: %s kB (idle %s kB; bound %s MB)\n' "$rss_peak" "$rss_idle" "$rss_limit_mb"
    printf 'total time: %s s\n' "$total_s"
    grep '^mix wrong:' "$scratch/wrk.txt" >&2 || true
    sed 's/^/WebDAV driver: /' "$scratch/dav-errors.txt" >&2
    if ((${#failures[@]})); then
        printf 'FAILED: %s\n' "${failures[@]}" >&2
        [ -z "$mix_requests" ] && sed 's/^/wrk: /' "$scratch/wrk.txt" >&2
        [ -z "$bundle_requests" ] && sed 's/^/wrk on the bundle: /' "$scratch/big.txt" >&2
        sed 's/^/server stderr: /' "$scratch/server-stderr.txt" | tail -n 40 >&2
        exit 1
    fi
    echo "passed"
}

if [ "${1:-}" = "--inside" ]; then
    shift
    build=$1
    shift
    inside "$@"
    exit 0
fi

seconds=60 connections=1000 dav_clients='' rss_limit_mb=200 work='' binary=''
while (($#)); do
    case $1 in
        --seconds) seconds=$2; shift 2 ;;
        --connections) connections=$2; shift 2 ;;
        --dav-clients) dav_clients=$2; shift 2 ;;
        --rss-limit-mb) rss_limit_mb=$2; shift 2 ;;
        --work) work=$2; shift 2 ;;
        -*) echo "unknown option $1" >&2; exit 2 ;;
        *) binary=$1; shift ;;
    esac
done
[ -n "$dav_clients" ] || dav_clients=$((connections / 5))
((dav_clients >= 1)) || dav_clients=1
if ((connections - dav_clients < 1)); then
    echo "--connections must leave wrk at least one connection" >&2
    exit 2
fi
for tool in wrk curl ss g++; do
    command -v "$tool" >/dev/null || { echo "$tool is needed (scripts/install-deps.sh)" >&2; exit 1; }
done
if [ -z "$binary" ]; then
    build_release
    binary=$build/orvi_editor_admin
fi
[ -x "$binary" ] || { echo "no server binary at $binary" >&2; exit 1; }
[ -n "$work" ] && build=$work
[ -n "$work" ] || work=$build
build_driver
# A private network namespace: port 8080 is free, and the listen-queue and
# connection counts are this test's alone.
exec "$repo/scripts/in-netns.sh" "$0" --inside "$build" "$(realpath "$binary")" "$work" \
    "$seconds" "$connections" "$dav_clients" "$rss_limit_mb"
