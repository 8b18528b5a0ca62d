#!/bin/bash
# Every row against nginx in one run: orvi_editor_admin and nginx (one
# serving process, Basic credentials, WebDAV PUT) over the same files, two
# passes, the two taking turns at going first, servers and clients pinned to
# distinct CPUs. Prints one table with the ratios, the server CPU per request
# and the tail latencies. See bench/README.md.
#
#   bench/run_versus_nginx.sh                     build a Release binary and
#                                                 the load driver, then measure
#   BENCH_BINARY=path bench/run_versus_nginx.sh   measure that binary instead
#
# Environment:
#   BENCH_BUILD_DIR     build directory (default: <repo>/build-bench, shared
#                       with the other scripts); the driver goes there
#   BENCH_VERSUS_DIR    where the scratch directory goes (default: the build
#                       directory; not a tmpfs); about 2 GB are used
#   BENCH_PASSES        passes over every row (default: 2)
#   BENCH_SECONDS       length of each wrk run (default: 5)
#   BENCH_HUGE_MB       size of the large transfer (default: 512)
#   BENCH_SERVER_CPUS   CPUs both servers are pinned to (default: 2-5)
#   BENCH_CLIENT_CPUS   CPUs wrk, curl and the load driver are pinned to
#                       (default: 8-11); pinning is skipped on fewer than
#                       12 CPUs
#   BENCH_NO_SYNC=0     leaves out the second instance of the server, the
#                       one started with --no-sync, which measures the rows
#                       that write beside the one that syncs every change
#   BENCH_ROWS          the groups of rows to measure, of: small big huge
#                       load seq cadaver davfs2 (default: all of them;
#                       davfs2 needs root, and is left out without it)
#   BENCH_FILES         files of 2 KiB cadaver and davfs2 copy in and out
#                       (default: 2000)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
passes=${BENCH_PASSES:-2}
seconds=${BENCH_SECONDS:-5}
huge_mb=${BENCH_HUGE_MB:-512}
server_cpus=${BENCH_SERVER_CPUS:-2-5}
client_cpus=${BENCH_CLIENT_CPUS:-8-11}
with_no_sync=${BENCH_NO_SYNC:-1}
rows=" ${BENCH_ROWS:-small big huge load seq cadaver davfs2} "
files=${BENCH_FILES:-2000}
user=bench
password=versus-bench-password
small_bytes=2048
big_bytes=1300000

hz=$(getconf CLK_TCK)

# Runs the command pinned to the clients' CPUs.
client() { $client_pin "$@"; }

# One wrk run with $2 connections on URL $1 served by process $3; sets
# wrk_rps, wrk_cpu_us (server CPU per request) and wrk_cores.
run_wrk() {
    local out before ticks requests
    before=$(cpu_ticks_tree "$3")
    out=$(client wrk -t2 -c"$2" -d"${seconds}s" -H "Authorization: $auth" "$1")
    ticks=$(($(cpu_ticks_tree "$3") - before))
    wrk_rps=$(awk '/^Requests\/sec:/ { printf "%.0f", $2 }' <<<"$out")
    requests=$(awk '$2 == "requests" && $3 == "in" { print $1 }' <<<"$out")
    if [ -z "$requests" ] || [ "$requests" = 0 ] || grep -q "Non-2xx" <<<"$out"; then
        echo "wrk on $1 failed:" >&2
        echo "$out" >&2
        exit 1
    fi
    wrk_cpu_us=$(awk -v t="$ticks" -v hz="$hz" -v n="$requests" 'BEGIN { printf "%.1f", t / hz * 1e6 / n }')
    wrk_cores=$(awk -v t="$ticks" -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.2f", t / hz / s }')
}

# MiB/s of one GET of URL $1 into /dev/null, checked for its length.
get_rate() {
    local out
    out=$(client curl -s -o /dev/null -w '%{http_code} %{size_download} %{time_total}' \
        -H "Authorization: $auth" "$1")
    read -r code size time <<<"$out"
    if [ "$code" != 200 ] || [ "$size" != $((huge_mb * 1048576)) ]; then
        echo "GET $1: $out" >&2
        exit 1
    fi
    awk -v b="$size" -v t="$time" 'BEGIN { printf "%.0f", b / 1048576 / t }'
}

# MiB/s of one PUT of file $2 to URL $1 (removed first, then a sync).
put_rate() {
    local out
    curl -s -o /dev/null -X DELETE -H "Authorization: $auth" "$1" || true
    sync
    out=$(client curl -s -o /dev/null -w '%{http_code} %{size_upload} %{time_total}' \
        -H "Authorization: $auth" -T "$2" "$1")
    read -r code size time <<<"$out"
    if [ "$code" != 201 ] && [ "$code" != 204 ]; then
        echo "PUT $1: $out" >&2
        exit 1
    fi
    awk -v b="$size" -v t="$time" 'BEGIN { printf "%.0f", b / 1048576 / t }'
}

# dav_load on port $1 into a fresh collection $2 (URL path) in directory $3,
# served by process $4, with $5 clients x $6 pairs of $7 bytes; sets load_*
# from the driver's line and load_cpu_s.
run_load() {
    local line cpu_before
    rm -rf "$3"
    mkdir "$3"
    sync
    cpu_before=$(cpu_ticks_tree "$4")
    line=$(client "$build/dav_load" 127.0.0.1 "$1" "$2" "$5" "$6" "$7" "$auth" \
        2>"$scratch/load-errors.txt") || true
    load_cpu_s=$(awk -v t=$(($(cpu_ticks_tree "$4") - cpu_before)) -v hz="$hz" 'BEGIN { printf "%.2f", t / hz }')
    if [ -z "$line" ]; then
        echo "the load driver failed:" >&2
        cat "$scratch/load-errors.txt" >&2
        exit 1
    fi
    eval "$(printf '%s\n' "$line" | tr ' ' '\n' | sed 's/^/load_/')"
    if [ "$load_errors" != 0 ]; then
        echo "load on port $1: $load_errors errors" >&2
        sed 's/^/  /' "$scratch/load-errors.txt" >&2
        exit 1
    fi
}

# One cadaver session at URL $1 running command $2 in directory $3; its
# output goes to $scratch/cadaver.txt, and any failure it reports stops the
# script.
cadaver_session() {
    printf '%s\nquit\n' "$2" |
        (cd "$3" && env HOME="$scratch/cadaver-home" LC_ALL=C $client_pin cadaver -t "$1") \
            >"$scratch/cadaver.txt" 2>&1
    if grep -qE "failed|Authentication required|not WebDAV-enabled|Could not" "$scratch/cadaver.txt"; then
        echo "cadaver at $1, '$2':" >&2
        tail -5 "$scratch/cadaver.txt" >&2
        exit 1
    fi
}

# Seconds from now_us stamp $1 to $2.
seconds_between() { awk -v us=$(($2 - $1)) 'BEGIN { printf "%.3f", us / 1e6 }'; }

# Stops the script unless the files sent are in directory $2 (as stored)
# and $3 (as read back); $1 says by whom, for the message.
check_copies() {
    if ! diff -rq "$scratch/cadaver-up" "$2" >/dev/null || ! diff -rq "$scratch/cadaver-up" "$3" >/dev/null; then
        echo "$1: the copies differ from the files" >&2
        exit 1
    fi
}

# cadaver's mput of the small files into a fresh collection at port $1
# (directory $2 on disk), then its mget of them into a fresh directory; sets
# cadaver_put_s and cadaver_get_s and checks both copies.
run_cadaver() {
    local url=http://127.0.0.1:$1/dav/cad/ t0 t1 t2
    rm -rf "$2/cad" "$scratch/cadaver-down"
    mkdir "$2/cad" "$scratch/cadaver-down"
    sync
    t0=$(now_us)
    cadaver_session "$url" 'mput *' "$scratch/cadaver-up"
    t1=$(now_us)
    cadaver_session "$url" 'mget *' "$scratch/cadaver-down"
    t2=$(now_us)
    check_copies "cadaver at $url" "$2/cad" "$scratch/cadaver-down"
    cadaver_put_s=$(seconds_between "$t0" "$t1")
    cadaver_get_s=$(seconds_between "$t1" "$t2")
    rm -rf "$2/cad" "$scratch/cadaver-down"
}

# One davfs2 mount of URL $1 at $scratch/mnt, with a cache of its own (it
# would otherwise keep the files of an earlier mount of the same URL).
davfs_mount() {
    rm -rf "$scratch/davfs-cache"
    mkdir "$scratch/davfs-cache"
    chown root:davfs2 "$scratch/davfs-cache" && chmod 775 "$scratch/davfs-cache"
    if ! timeout 30 $client_pin mount -t davfs "$1" "$scratch/mnt" >"$scratch/davfs.txt" 2>&1; then
        echo "mount -t davfs $1:" >&2
        cat "$scratch/davfs.txt" >&2
        exit 1
    fi
}

# Unmounting waits until davfs2 has sent every file closed (and then for
# its daemon, in steps of a second: so it is left out of the timings).
davfs_unmount() { timeout 120 umount "$scratch/mnt" >/dev/null 2>&1; }

# Waits (up to 120 s) until directory $1 holds the same files as $2.
wait_same_tree() {
    for _ in $(seq 12000); do
        diff -rq "$1" "$2" >/dev/null 2>&1 && return 0
        sleep 0.01
    done
    return 1
}

# davfs2's copy of the small files into a fresh collection at port $1
# (directory $2 on disk), until the server holds them all (davfs2 sends a
# file after its close), then, on a fresh mount, its copy of them out; sets
# davfs_put_s and davfs_get_s and checks both copies.
run_davfs() {
    local url=http://127.0.0.1:$1/dav/ t0 t1 t2 t3
    rm -rf "$2/dfs" "$scratch/davfs-down"
    sync
    davfs_mount "$url"
    t0=$(now_us)
    $client_pin cp -r "$scratch/cadaver-up" "$scratch/mnt/dfs"
    wait_same_tree "$scratch/cadaver-up" "$2/dfs" || true  # the check below says what differs
    t1=$(now_us)
    davfs_unmount
    davfs_mount "$url"
    t2=$(now_us)
    $client_pin cp -r "$scratch/mnt/dfs" "$scratch/davfs-down"
    t3=$(now_us)
    davfs_unmount
    check_copies "davfs2 at $url" "$2/dfs" "$scratch/davfs-down"
    davfs_put_s=$(seconds_between "$t0" "$t1")
    davfs_get_s=$(seconds_between "$t2" "$t3")
    rm -rf "$2/dfs" "$scratch/davfs-down"
}

# davfs2's configuration, bound over /etc/davfs2 in this mount namespace
# only: no locks (nginx has none), uploads when a file is closed, and the
# credentials for both servers.
davfs_setup() {
    mkdir -p "$scratch/mnt" "$scratch/davfs-etc"
    chmod 711 "$scratch"  # davfs2 reaches its cache as the user davfs2
    {
        echo 'ask_auth 0'
        echo 'buf_size 64'
        echo "cache_dir $scratch/davfs-cache"
        echo 'delay_upload 0'
        echo 'use_locks 0'
    } >"$scratch/davfs-etc/davfs2.conf"
    printf 'http://127.0.0.1:%s/dav/ %s %s\n' "$server_port" "$user" "$password" \
        "$nginx_port" "$user" "$password" >"$scratch/davfs-etc/secrets"
    chmod 600 "$scratch/davfs-etc/secrets"
    mount --bind "$scratch/davfs-etc/davfs2.conf" /etc/davfs2/davfs2.conf
    mount --bind "$scratch/davfs-etc/secrets" /etc/davfs2/secrets
    mount -t tmpfs -o mode=755 tmpfs /run  # its pid files
}

declare -A v  # v[row.who] = the pass's figures, space-separated

note() { v[$1.$2]+=" $3"; }

# Makes $1 (orvi, or nosync: with --no-sync) the server running: the port
# is fixed, so the other one stops first. The trees and caches stay.
serve_as() {
    [ "$1" = "${serving:-}" ] && return 0
    [ -n "$server_pid" ] && stop_server
    # davfs2 mounts only a server whose OPTIONS name a DAV class.
    local flags=(--dav-discovery)
    [ "$1" = nosync ] && flags+=(--no-sync)
    start_server -c "$scratch/orvi" --dav-user "$user" --dav-pass-file "$scratch/home/dav-password" \
        "${flags[@]}"
    serving=$1
}

# One pass of every row for $1: orvi, nosync (the server with --no-sync,
# which measures only the rows that write) or nginx.
measure() {
    local who=$1 port pid url dir
    case $who in
        orvi | nosync)
            serve_as "$who"
            port=$server_port pid=$server_pid dir=$scratch/orvi
            ;;
        nginx) port=$nginx_port pid=$nginx_pid dir=$scratch/nginx/root/dav ;;
    esac
    url=http://127.0.0.1:$port/dav
    loads+=" $(cut -d' ' -f1 /proc/loadavg)"

    if [ "$who" = nosync ]; then
        :  # the GET rows read what the other instance reads
    elif [[ $rows == *" small "* ]]; then
        run_wrk "$url/small.bin" 50 "$pid"
        note small_rps "$who" "$wrk_rps"
        note small_cpu "$who" "$wrk_cpu_us"
        wait_idle "$pid"
    fi
    if [ "$who" != nosync ] && [[ $rows == *" big "* ]]; then
        run_wrk "$url/big.bin" 20 "$pid"
        note big_rps "$who" "$wrk_rps"
        note big_cpu "$who" "$wrk_cpu_us"
        note big_cores "$who" "$wrk_cores"
        wait_idle "$pid"
    fi
    if [[ $rows == *" huge "* ]]; then
        local i
        if [ "$who" != nosync ]; then
            for i in 1 2; do note huge_get "$who" "$(get_rate "$url/huge.bin")"; done
        fi
        for i in 1 2; do note huge_put "$who" "$(put_rate "$url/put.bin" "$scratch/src/huge.bin")"; done
        curl -s -o /dev/null -X DELETE -H "Authorization: $auth" "$url/put.bin" || true
        wait_idle "$pid"
    fi
    if [[ $rows == *" load "* ]]; then
        run_load "$port" /dav/load/ "$dir/load" "$pid" 200 50 4096
        note load_s "$who" "$load_seconds"
        note load_p50 "$who" "$load_p50_ms"
        note load_p99 "$who" "$load_p99_ms"
        note load_put_p99 "$who" "$load_put_p99_ms"
        note load_get_p99 "$who" "$load_get_p99_ms"
        note load_max "$who" "$load_max_ms"
        note load_spread "$who" "$load_client_done_min_ms-$load_client_done_max_ms"
        note load_cpu "$who" "$load_cpu_s"
        wait_idle "$pid"
    fi
    if [[ $rows == *" seq "* ]]; then
        # One connection, one request after the other: a small PUT, then its GET.
        run_load "$port" /dav/seq/ "$dir/seq" "$pid" 1 2000 2048
        note seq_s "$who" "$load_seconds"
        note seq_p99 "$who" "$load_p99_ms"
        note seq_put_p50 "$who" "$load_put_p50_ms"
        note seq_get_p50 "$who" "$load_get_p50_ms"
    fi
    if [[ $rows == *" cadaver "* ]]; then
        run_cadaver "$port" "$dir"
        note cad_put "$who" "$cadaver_put_s"
        note cad_get "$who" "$cadaver_get_s"
    fi
    if [[ $rows == *" davfs2 "* ]]; then
        run_davfs "$port" "$dir"
        note dfs_put "$who" "$davfs_put_s"
        note dfs_get "$who" "$davfs_get_s"
    fi
    rm -rf "$dir/load" "$dir/seq"
}

# The median of a row's figures; of an even count, the mean of the middle two.
med() {
    printf '%s\n' ${v[$1.$2]} | sort -g | awk '{ x[NR] = $1 }
        END { if (NR % 2) print x[(NR + 1) / 2]; else printf "%.2f\n", (x[NR / 2] + x[NR / 2 + 1]) / 2 }'
}

# The ratio of figure $1 (ours) to $2 (nginx's), above 1 when ours is ahead:
# $3 is "up" when more is better, "down" when less is.
ahead() { if [ "$3" = up ]; then ratio "$1" "$2"; else ratio "$2" "$1"; fi; }

# A row: label, figure key, "up" or "down"; the --no-sync columns are empty
# for the rows that instance does not measure.
row() {
    local a b c='' rc=''
    [ -n "${v[$2.orvi]:-}" ] || return 0
    a=$(med "$2" orvi) b=$(med "$2" nginx)
    if [ -n "${v[$2.nosync]:-}" ]; then
        c=$(med "$2" nosync) rc=$(ahead "$c" "$b" "$3")
    fi
    printf '| %s | %s | %s | %s | %s | %s |\n' "$1" "$b" "$a" "$(ahead "$a" "$b" "$3")" "$c" "$rc"
}

inside() {
    binary=$1
    if [[ $rows == *" davfs2 "* ]]; then
        if [ "$(id -u)" -ne 0 ] || [ ! -c /dev/fuse ]; then
            echo "note: davfs2's rows need root and /dev/fuse; left out" >&2
            rows=${rows/ davfs2 / }
        elif [ "${BENCH_IN_MOUNTNS:-}" != 1 ]; then
            # A mount namespace of its own, so the mounts and the
            # configuration bound over davfs2's are this run's alone.
            BENCH_IN_MOUNTNS=1 exec unshare -m --propagation private "$0" --inside "$binary"
        fi
    fi
    client_pin='' server_pin=''
    if [ "$(nproc)" -ge 12 ]; then
        client_pin="/usr/bin/taskset -c $client_cpus" server_pin="/usr/bin/taskset -c $server_cpus"
    fi
    make_scratch "${BENCH_VERSUS_DIR:-$build}" versus-bench BENCH_VERSUS_DIR
    mkdir -p "$scratch/nginx/root/dav"
    local orvi_root=$scratch/orvi nginx_root=$scratch/nginx/root/dav
    auth="Basic $(printf '%s:%s' "$user" "$password" | base64 -w0)"

    head -c "$small_bytes" /dev/urandom >"$scratch/src/small.bin"
    head -c "$big_bytes" /dev/urandom >"$scratch/src/big.bin"
    local f kinds="small big"
    if [[ $rows == *" huge "* ]]; then
        head -c $((huge_mb * 1048576)) /dev/urandom >"$scratch/src/huge.bin"
        kinds+=" huge"
    fi
    for f in $kinds; do
        cp "$scratch/src/$f.bin" "$orvi_root/$f.bin"
        cp "$scratch/src/$f.bin" "$nginx_root/$f.bin"
    done
    sync

    if [[ $rows == *" davfs2 "* ]]; then
        davfs_setup
    fi
    if [[ $rows == *" cadaver "* || $rows == *" davfs2 "* ]]; then
        mkdir -p "$scratch/cadaver-up" "$scratch/cadaver-home"
        for ((f = 0; f < files; f++)); do
            head -c 2048 /dev/urandom >"$scratch/cadaver-up/f$f.bin"
        done
        printf 'machine 127.0.0.1\nlogin %s\npassword %s\n' "$user" "$password" \
            >"$scratch/cadaver-home/.netrc"
        chmod 600 "$scratch/cadaver-home/.netrc"
    fi
    echo "$password" >"$scratch/home/dav-password"
    printf '%s:{SHA}%s\n' "$user" "$(printf '%s' "$password" | openssl dgst -sha1 -binary | base64)" \
        >"$scratch/nginx/htpasswd"
    local real_binary=$binary
    binary=$scratch/run-server.sh
    printf '#!/bin/sh\nexec %s %s "$@"\n' "$server_pin" "$real_binary" >"$binary"
    chmod +x "$binary"
    local who_all="orvi nginx"
    [ "$with_no_sync" = 1 ] && who_all="orvi nosync nginx"
    serving=''
    serve_as orvi
    sed -e "s|@PREFIX@|$scratch|g" -e "s|@ROOT@|$scratch/nginx/root|g" \
        -e "s|@BODY_TEMP@|$scratch/nginx/body|g" -e "s|@HTPASSWD@|$scratch/nginx/htpasswd|g" \
        -e "s|@USER@|$(id -un)|g" -e "s|@GROUP@|$(id -gn)|g" \
        "$here/nginx-versus.conf" >"$scratch/nginx.conf"
    /usr/sbin/nginx -p "$scratch" -e "$scratch/nginx-error.log" -c "$scratch/nginx.conf" &
    nginx_pid=$!
    [ -n "$server_pin" ] && taskset -pc "$server_cpus" "$nginx_pid" >/dev/null
    for _ in $(seq 100); do
        curl -s -o /dev/null "http://127.0.0.1:$nginx_port/" && break
        sleep 0.05
    done

    local url
    for url in "http://127.0.0.1:$server_port/dav" "http://127.0.0.1:$nginx_port/dav"; do
        for f in small big; do
            if ! curl -sf -H "Authorization: $auth" "$url/$f.bin" | cmp -s - "$scratch/src/$f.bin"; then
                echo "GET $url/$f.bin: other bytes than the file's" >&2
                exit 1
            fi
        done
    done

    local load_before pass k order
    load_before=$(cut -d' ' -f1-3 /proc/loadavg)
    loads=''
    read -r -a order <<<"$who_all"
    for ((pass = 0; pass < passes; pass++)); do
        # Each pass starts one further along, so none always goes first.
        for ((k = 0; k < ${#order[@]}; k++)); do
            measure "${order[(pass + k) % ${#order[@]}]}"
        done
    done
    stop_nginx
    stop_server

    printf 'Basic credentials on both; files on %s (%s); %s; load average %s before\n' \
        "$scratch_base" "$scratch_fs" "$(cpu_line)" "$load_before"
    printf 'load average (1 min) at the start of each measurement: %s\n' \
        "$(printf '%s\n' $loads | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { print lo "-" hi }')"
    printf 'servers on CPUs %s, clients on %s; %d passes, medians; wrk -t2 %ss\n\n' \
        "${server_pin:+$server_cpus}" "${client_pin:+$client_cpus}" "$passes" "$seconds"
    echo "| work | nginx | this server | ratio (above 1: ahead) | --no-sync | ratio |"
    echo "|---|---|---|---|---|---|"
    row "GET 2 KB, 50 connections, req/s" small_rps up
    row "GET 2 KB: server CPU per request, µs" small_cpu down
    row "GET 1.3 MB, 20 connections, req/s" big_rps up
    row "GET 1.3 MB: server CPU per request, µs" big_cpu down
    row "GET 1.3 MB: cores" big_cores down
    row "GET $huge_mb MiB, MiB/s" huge_get up
    row "PUT $huge_mb MiB, MiB/s" huge_put up
    row "200 clients x 50 PUT+GET of 4 KiB, s" load_s down
    row "  p50 latency, ms" load_p50 down
    row "  p99 latency, ms" load_p99 down
    row "  p99 of the PUTs, ms" load_put_p99 down
    row "  p99 of the GETs, ms" load_get_p99 down
    row "  largest latency, ms" load_max down
    row "  server CPU, s" load_cpu down
    row "1 client x 2,000 PUT+GET of 2 KiB on one connection, s" seq_s down
    row "  p99 latency, ms" seq_p99 down
    row "  p50 of the PUTs, ms" seq_put_p50 down
    row "  p50 of the GETs, ms" seq_get_p50 down
    row "cadaver mput of $files files of 2 KiB, s" cad_put down
    row "cadaver mget of them, s" cad_get down
    row "davfs2: cp of $files files of 2 KiB into the mount, until all are stored, s" dfs_put down
    row "davfs2: cp of them out of a fresh mount, s" dfs_get down
    echo
    echo "each pass (orvi / --no-sync / nginx):"
    local key
    for key in small_rps small_cpu big_rps big_cpu big_cores huge_get huge_put load_s load_p50 \
        load_p99 load_put_p99 load_get_p99 load_max load_spread load_cpu seq_s seq_p99 \
        seq_put_p50 seq_get_p50 cad_put cad_get dfs_put dfs_get; do
        [ -n "${v[$key.orvi]:-}" ] || continue
        printf '  %-13s%s /%s /%s\n' "$key" "${v[$key.orvi]}" "${v[$key.nosync]:- -}" "${v[$key.nginx]}"
    done
    echo "  (load_spread: the first and the last client's completion, ms)"
}

install_tools() { install_missing nginx-light libnginx-mod-http-dav-ext wrk curl openssl cadaver davfs2; }

run_in_netns install_tools build_release build_driver -- "$@"
