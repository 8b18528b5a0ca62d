#!/bin/bash
# Small authenticated WebDAV requests: orvi_editor_admin against nginx (one
# serving process, Basic credentials, WebDAV PUT) over the same files: wrk
# on a 2 KB GET, then many concurrent clients with PUT+GET pairs of small
# files, each with the serving process's CPU time. See bench/README.md.
#
#   bench/run_small.sh                     build a Release binary and the
#                                          load driver, then measure
#   BENCH_BINARY=path bench/run_small.sh   measure that binary instead
#
# Environment:
#   BENCH_BUILD_DIR    build directory (default: <repo>/build-bench, shared
#                      with the other scripts); the driver goes there
#   BENCH_SMALL_DIR    where the scratch directory with both served trees
#                      goes (default: the build directory; not a tmpfs)
#   BENCH_ROUNDS       wrk runs and load runs per server; medians count
#                      (default: 3)
#   WRK_ARGS           wrk load on the GET (default: -t2 -c50 -d10s)
#   BENCH_GET_BYTES    size of the GET file (default: 2048)
#   BENCH_CLIENTS, BENCH_PAIRS, BENCH_SMALL_BYTES
#                      the concurrent load: clients, PUT+GET pairs per client,
#                      file size (default: 200, 50, 4096)
#   BENCH_PERF_DATA    a path: after the measured runs, one more wrk run on
#                      the GET with `perf record -g` on the server for 5 s,
#                      written there
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
rounds=${BENCH_ROUNDS:-3}
wrk_args=${WRK_ARGS:--t2 -c50 -d10s}
get_bytes=${BENCH_GET_BYTES:-2048}
clients=${BENCH_CLIENTS:-200}
pairs=${BENCH_PAIRS:-50}
small_bytes=${BENCH_SMALL_BYTES:-4096}
perf_data=${BENCH_PERF_DATA:-}
user=bench
password=small-bench-password

# Clock ticks $1 to seconds.
ticks_s() { awk -v t="$1" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.2f", t / hz }'; }

# Status of GET URL $1 with curl's further arguments; the body goes to
# $scratch/body.bin.
get_status() {
    local url=$1
    shift
    curl -s -o "$scratch/body.bin" -w '%{http_code}' "$@" "$url" || true
}

# Both servers must send the file's bytes with the credentials and 401
# without them before anything is measured.
check_answers() {
    local url
    for url in "$@"; do
        local with without
        with=$(get_status "$url" -H "Authorization: $auth")
        if [ "$with" != 200 ] || ! cmp -s "$scratch/body.bin" "$scratch/src/get.bin"; then
            echo "GET $url with the credentials: status $with, or other bytes than the file's" >&2
            exit 1
        fi
        without=$(get_status "$url")
        if [ "$without" != 401 ]; then
            echo "GET $url without credentials: status $without (expected 401)" >&2
            exit 1
        fi
    done
}

# One wrk run on URL $1 served by process $2; sets wrk_rps, wrk_requests,
# wrk_lat_avg, wrk_bad (non-2xx answers and socket errors) and wrk_cpu_us
# (the serving process's CPU time per request, µs).
run_wrk() {
    local out before ticks
    before=$(cpu_ticks_tree "$2")
    # shellcheck disable=SC2086
    out=$(wrk $wrk_args -H "Authorization: $auth" "$1")
    ticks=$(($(cpu_ticks_tree "$2") - before))
    wrk_rps=$(awk '/^Requests\/sec:/ { printf "%.0f", $2 }' <<<"$out")
    wrk_requests=$(awk '$2 == "requests" && $3 == "in" { print $1 }' <<<"$out")
    wrk_lat_avg=$(awk '$1 == "Latency" { print $2 }' <<<"$out")
    wrk_bad=$(awk '/^  Non-2xx or 3xx responses:/ { n += $NF }
        /^  Socket errors:/ { gsub(/,/, ""); n += $4 + $6 + $8 + $10 }
        END { print n + 0 }' <<<"$out")
    if [ -z "$wrk_requests" ] || [ "$wrk_requests" = 0 ]; then
        echo "wrk on $1 made no requests:" >&2
        echo "$out" >&2
        exit 1
    fi
    wrk_cpu_us=$(awk -v t="$ticks" -v hz="$(getconf CLK_TCK)" -v n="$wrk_requests" \
        'BEGIN { printf "%.1f", t / hz * 1e6 / n }')
}

# The concurrent load on port $1 below URL path $2 (a collection made
# afresh in directory $3), served by process $4; sets load_* from the
# driver's key=value line, load_listen_drops and load_cpu_s.
run_load() {
    local line drops_before cpu_before
    rm -rf "$3"
    mkdir "$3"
    sync
    drops_before=$(listen_drops)
    cpu_before=$(cpu_ticks_tree "$4")
    line=$("$build/dav_load" 127.0.0.1 "$1" "$2" "$clients" "$pairs" "$small_bytes" "$auth" \
        2>"$scratch/load-errors.txt") || true
    load_listen_drops=$(($(listen_drops) - drops_before))
    load_cpu_s=$(ticks_s $(($(cpu_ticks_tree "$4") - cpu_before)))
    if [ -z "$line" ]; then
        echo "the load driver failed:" >&2
        cat "$scratch/load-errors.txt" >&2
        exit 1
    fi
    eval "$(printf '%s\n' "$line" | tr ' ' '\n' | sed 's/^/load_/')"
    sed 's/^/  /' "$scratch/load-errors.txt" >&2
}

# perf record on the server while wrk runs the GET against it.
profile_server() {
    wrk -t2 -c50 -d8s -H "Authorization: $auth" "$1" >/dev/null &
    local wrk_pid=$!
    sleep 1
    perf record -g -o "$perf_data" -p "$server_pid" -- sleep 5 2>"$scratch/perf.txt" ||
        { echo "perf record failed:" >&2; cat "$scratch/perf.txt" >&2; }
    wait "$wrk_pid" || true
}

inside() {
    binary=$1
    make_scratch "${BENCH_SMALL_DIR:-$build}" small-bench BENCH_SMALL_DIR
    mkdir -p "$scratch/nginx/root/dav"

    local orvi_root=$scratch/orvi nginx_root=$scratch/nginx/root/dav
    local orvi_url=http://127.0.0.1:$server_port/dav nginx_url=http://127.0.0.1:$nginx_port/dav
    auth="Basic $(printf '%s:%s' "$user" "$password" | base64 -w0)"

    echo "$password" >"$scratch/home/dav-password"
    # {SHA}: one SHA-1 per request, about what the server's check costs
    # (SHA-256 of each half). An -apr1 hash would cost nginx 1,000 MD5
    # rounds per request and measure the hash instead of the serving.
    printf '%s:{SHA}%s\n' "$user" "$(printf '%s' "$password" | openssl dgst -sha1 -binary | base64)" \
        >"$scratch/nginx/htpasswd"
    start_server -c "$orvi_root" --dav-user "$user" --dav-pass-file "$scratch/home/dav-password"
    sed -e "s|@PREFIX@|$scratch|g" -e "s|@ROOT@|$scratch/nginx/root|g" \
        -e "s|@BODY_TEMP@|$scratch/nginx/body|g" -e "s|@HTPASSWD@|$scratch/nginx/htpasswd|g" \
        -e "s|@USER@|$(id -un)|g" -e "s|@GROUP@|$(id -gn)|g" \
        "$here/nginx-small.conf" >"$scratch/nginx.conf"
    start_nginx "$scratch/nginx.conf" "$nginx_url/"

    head -c "$get_bytes" /dev/urandom >"$scratch/src/get.bin"
    cp "$scratch/src/get.bin" "$orvi_root/get.bin"
    cp "$scratch/src/get.bin" "$nginx_root/get.bin"
    sync
    check_answers "$orvi_url/get.bin" "$nginx_url/get.bin"

    local load_before
    load_before=$(cut -d' ' -f1-3 /proc/loadavg)
    local -A rps cpu_us lat_avg bad
    local who i
    for who in orvi nginx; do rps[$who]='' cpu_us[$who]='' lat_avg[$who]='' bad[$who]=0; done
    # The two take turns at going first.
    for ((i = 0; i < rounds; i++)); do
        for who in $(if ((i % 2)); then echo nginx orvi; else echo orvi nginx; fi); do
            if [ "$who" = orvi ]; then
                run_wrk "$orvi_url/get.bin" "$server_pid"
                wait_idle "$server_pid"
            else
                run_wrk "$nginx_url/get.bin" "$nginx_pid"
                wait_idle "$nginx_pid"
            fi
            rps[$who]+=" $wrk_rps" cpu_us[$who]+=" $wrk_cpu_us" lat_avg[$who]+=" $wrk_lat_avg"
            bad[$who]=$((bad[$who] + wrk_bad))
        done
    done

    local -A load_s load_rps load_p99 load_err load_cpu load_drops
    for who in orvi nginx; do
        load_s[$who]='' load_rps[$who]='' load_p99[$who]='' load_err[$who]=0 load_cpu[$who]=''
        load_drops[$who]=0
    done
    for ((i = 0; i < rounds; i++)); do
        for who in $(if ((i % 2)); then echo nginx orvi; else echo orvi nginx; fi); do
            if [ "$who" = orvi ]; then
                run_load "$server_port" /dav/load/ "$orvi_root/load" "$server_pid"
            else
                run_load "$nginx_port" /dav/load/ "$nginx_root/load" "$nginx_pid"
            fi
            load_s[$who]+=" $load_seconds" load_rps[$who]+=" $load_req_per_s"
            load_p99[$who]+=" $load_p99_ms" load_cpu[$who]+=" $load_cpu_s"
            load_err[$who]=$((load_err[$who] + load_errors))
            load_drops[$who]=$((load_drops[$who] + load_listen_drops))
        done
    done
    rm -rf "$orvi_root/load" "$nginx_root/load"

    if [ -n "$perf_data" ]; then
        profile_server "$orvi_url/get.bin"
    fi
    stop_nginx
    stop_server

    local -A m
    for who in orvi nginx; do
        # shellcheck disable=SC2086
        m[$who.rps]=$(median ${rps[$who]}) m[$who.cpu]=$(median ${cpu_us[$who]})
        # shellcheck disable=SC2086
        m[$who.s]=$(median ${load_s[$who]}) m[$who.lrps]=$(median ${load_rps[$who]})
        # shellcheck disable=SC2086
        m[$who.p99]=$(median ${load_p99[$who]}) m[$who.lcpu]=$(median ${load_cpu[$who]})
    done
    local row='%-46s %14s %14s %8s\n'
    printf 'Basic credentials on both; files on %s (%s); %s; load average %s before the runs\n' \
        "$scratch_base" "$scratch_fs" "$(cpu_line)" "$load_before"
    printf 'GET of %d bytes: wrk %s, %d runs each; load: %d clients x %d PUT+GET of %d bytes, %d runs each; medians\n\n' \
        "$get_bytes" "$wrk_args" "$rounds" "$clients" "$pairs" "$small_bytes" "$rounds"
    # shellcheck disable=SC2059
    {
        printf "$row" "" orvi nginx ratio
        printf "$row" "GET $get_bytes B: requests/s" "${m[orvi.rps]}" "${m[nginx.rps]}" \
            "$(ratio "${m[orvi.rps]}" "${m[nginx.rps]}")"
        printf "$row" "GET $get_bytes B: server CPU per request, us" "${m[orvi.cpu]}" "${m[nginx.cpu]}" \
            "$(ratio "${m[orvi.cpu]}" "${m[nginx.cpu]}")"
        printf "$row" "GET $get_bytes B: non-2xx and socket errors" "${bad[orvi]}" "${bad[nginx]}" ""
        printf "$row" "load: total seconds" "${m[orvi.s]}" "${m[nginx.s]}" ""
        printf "$row" "load: requests/s" "${m[orvi.lrps]}" "${m[nginx.lrps]}" \
            "$(ratio "${m[orvi.lrps]}" "${m[nginx.lrps]}")"
        printf "$row" "load: latency p99, ms" "${m[orvi.p99]}" "${m[nginx.p99]}" ""
        printf "$row" "load: server CPU seconds" "${m[orvi.lcpu]}" "${m[nginx.lcpu]}" \
            "$(ratio "${m[orvi.lcpu]}" "${m[nginx.lcpu]}")"
        printf "$row" "load: errors, all runs" "${load_err[orvi]}" "${load_err[nginx]}" ""
        printf "$row" "load: connects dropped (listen queue), all runs" "${load_drops[orvi]}" \
            "${load_drops[nginx]}" ""
    }
    echo
    printf 'each run: GET requests/s orvi%s, nginx%s; µs/request orvi%s, nginx%s\n' \
        "${rps[orvi]}" "${rps[nginx]}" "${cpu_us[orvi]}" "${cpu_us[nginx]}"
    printf '          GET latency avg orvi%s, nginx%s\n' "${lat_avg[orvi]}" "${lat_avg[nginx]}"
    printf '          load seconds orvi%s, nginx%s; CPU seconds orvi%s, nginx%s\n' \
        "${load_s[orvi]}" "${load_s[nginx]}" "${load_cpu[orvi]}" "${load_cpu[nginx]}"
    [ -n "$perf_data" ] && echo "profile of the server on the GET: $perf_data"

    local failed=0
    if [ "${bad[nginx]}" != 0 ] || [ "${load_err[nginx]}" != 0 ]; then
        echo "nginx had errors; its figures do not compare" >&2
    fi
    if [ "${bad[orvi]}" != 0 ]; then
        echo "the server answered ${bad[orvi]} GET requests with another status or dropped them" >&2
        failed=1
    fi
    if [ "${load_err[orvi]}" != 0 ]; then
        echo "the server answered ${load_err[orvi]} of the load's requests wrongly" >&2
        failed=1
    fi
    return "$failed"
}

install_tools() { install_missing nginx-light wrk curl openssl; }

run_in_netns install_tools build_release build_driver -- "$@"
