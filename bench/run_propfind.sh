#!/bin/bash
# PROPFIND Depth 1 on a large collection: orvi_editor_admin against Apache
# httpd's mod_dav and nginx's WebDAV extension module, all three over the
# same files, plus the server's peak memory and time per answer on a much
# larger collection. See bench/README.md.
#
#   bench/run_propfind.sh          build a Release binary, then measure
#
# Environment:
#   BENCH_BUILD_DIR       build directory (default: <repo>/build-bench, shared
#                         with the other scripts)
#   BENCH_PROPFIND_DIR    where the scratch directory with the collections
#                         goes (default: $TMPDIR or /tmp)
#   BENCH_FILES           files in the measured collection (default: 10000)
#   BENCH_BIG_FILES       files in the memory collection (default: 100000)
#   BENCH_ROUNDS          wrk runs per server; the median counts (default: 5)
#   BENCH_BIG_PEERS=0     skips Apache and nginx on the memory collection
#   WRK_ARGS              wrk load (default: -t2 -c8 -d10s --timeout 60s)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
files=${BENCH_FILES:-10000}
big_files=${BENCH_BIG_FILES:-100000}
rounds=${BENCH_ROUNDS:-5}
big_peers=${BENCH_BIG_PEERS:-1}
wrk_args=${WRK_ARGS:--t2 -c8 -d10s --timeout 60s}

allprop='<?xml version="1.0" encoding="utf-8"?>
<propfind xmlns="DAV:"><allprop/></propfind>
'

# $2 files named file-000001.txt … in a new directory $1, each holding a
# line of its own (10 to 20 bytes).
make_collection() {
    mkdir -p "$1"
    (
        cd "$1"
        local i name
        for ((i = 1; i <= $2; i++)); do
            printf -v name 'file-%06d.txt' "$i"
            printf 'line %d of %d\n' "$i" "$2" >"$name"
        done
    )
}

# One PROPFIND Depth 1 of URL $1 into file $2; prints "status bytes seconds".
propfind_once() {
    curl -s -o "$2" -w '%{http_code} %{size_download} %{time_total}' -X PROPFIND \
        -H 'Depth: 1' -H 'Content-Type: application/xml; charset=utf-8' --data-binary "$allprop" \
        ${3:+--limit-rate "$3"} "$1" || true
}

# The response elements of a multistatus document $1 (any prefix, any case)
# and its distinct hrefs; prints "responses hrefs".
count_answer() {
    printf '%s %s\n' \
        "$(grep -o -i -E '<([A-Za-z0-9_.-]+:)?response[ >]' "$1" | wc -l)" \
        "$(grep -o -i -E '<([A-Za-z0-9_.-]+:)?href>[^<]*' "$1" | sed 's/^[^>]*>//' | sort -u | wc -l)"
}

# Checks that URL $1 answers PROPFIND Depth 1 with 207 and $2 responses
# with as many distinct hrefs; $3 names the server. Sets answer_bytes.
check_complete() {
    local out=$scratch/answer.xml status size time responses hrefs
    read -r status size time <<<"$(propfind_once "$1" "$out")"
    read -r responses hrefs <<<"$(count_answer "$out")"
    answer_bytes=$size
    if [ "$status" != 207 ] || [ "$responses" != "$2" ] || [ "$hrefs" != "$2" ]; then
        echo "$3: PROPFIND Depth 1 $1: status $status, $size bytes, $responses responses," \
            "$hrefs distinct hrefs (expected 207 and $2 of each); start of the answer:" >&2
        head -c 1500 "$out" >&2
        echo >&2
        return 1
    fi
}

# One wrk run against URL $1 whose serving process (with its children) is
# $2; sets wrk_rps, wrk_lat_avg, wrk_bad (non-2xx answers and
# socket errors) and wrk_cpu_s (the serving processes' CPU seconds).
run_wrk() {
    local out before
    before=$(cpu_ticks_tree "$2")
    # shellcheck disable=SC2086
    out=$(wrk $wrk_args -s "$here/propfind.lua" "$1")
    wrk_cpu_s=$(awk -v t=$(($(cpu_ticks_tree "$2") - before)) -v hz="$(getconf CLK_TCK)" \
        'BEGIN { printf "%.2f", t / hz }')
    wrk_rps=$(awk '/^Requests\/sec:/ { print $2 }' <<<"$out")
    wrk_lat_avg=$(awk '$1 == "Latency" { print $2 }' <<<"$out")
    wrk_bad=$(awk '/^  Non-2xx or 3xx responses:/ { n += $NF }
        /^  Socket errors:/ { gsub(/,/, ""); n += $4 + $6 + $8 + $10 }
        END { print n + 0 }' <<<"$out")
}

# Seconds per answer with one client: the median of $2 sequential PROPFIND
# Depth 1 requests to URL $1.
one_client_s() {
    local times=() i status size time
    for ((i = 0; i < $2; i++)); do
        read -r status size time <<<"$(propfind_once "$1" /dev/null)"
        [ "$status" = 207 ] || { echo "PROPFIND Depth 1 $1: status $status" >&2; exit 1; }
        times+=("$time")
    done
    median "${times[@]}"
}

# Peak memory and time of PROPFIND Depth 1 on the big collection through URL
# $1, served by the fresh process $2; $3 names it. Sets big_idle_kb,
# big_peak_kb (after three answers read at full speed), big_s (median
# seconds of the three), big_bytes; with $4 = slow also big_slow_peak_kb and
# big_slow_s (one more answer read at a third of that speed).
measure_big() {
    local url=$1 pid=$2 name=$3 slow=${4:-} out=$scratch/big-answer.xml status size time responses hrefs
    local times=() i
    big_idle_kb=$(peak_rss_kb "$pid")
    for i in 1 2 3; do
        read -r status size time <<<"$(propfind_once "$url" "$out")"
        if [ "$status" != 207 ]; then
            echo "$name: PROPFIND Depth 1 $url: status $status" >&2
            exit 1
        fi
        if [ "$i" = 1 ]; then
            read -r responses hrefs <<<"$(count_answer "$out")"
            if [ "$responses" != $((big_files + 1)) ] || [ "$hrefs" != $((big_files + 1)) ]; then
                echo "$name: PROPFIND Depth 1 $url: $responses responses, $hrefs distinct hrefs" \
                    "(expected $((big_files + 1)))" >&2
                exit 1
            fi
        fi
        times+=("$time")
    done
    rm -f "$out"
    big_bytes=$size
    big_s=$(median "${times[@]}")
    big_peak_kb=$(peak_rss_kb "$pid")
    [ "$slow" = slow ] || return 0
    # A slow reader: the answer must wait for the socket, not pile up.
    local rate
    rate=$(awk -v b="$size" -v t="$big_s" 'BEGIN { printf "%.0f", b / (3 * t) }')
    read -r status size time <<<"$(propfind_once "$url" /dev/null "$rate")"
    if [ "$status" != 207 ] || [ "$size" != "$big_bytes" ]; then
        echo "$name: slow PROPFIND Depth 1 $url: status $status, $size bytes of $big_bytes" >&2
        exit 1
    fi
    big_slow_peak_kb=$(peak_rss_kb "$pid")
    big_slow_s=$time
}

inside() {
    binary=$1
    local base=${BENCH_PROPFIND_DIR:-${TMPDIR:-/tmp}}
    make_scratch "$base" orvi-propfind BENCH_PROPFIND_DIR
    mkdir -p "$scratch/tree" "$scratch/apache/lock"

    # One tree for all three: the same files, the same inode and dentry
    # caches. The server sees it as /dav/, nginx and Apache as /.
    local tree=$scratch/tree
    make_collection "$tree/c$files" "$files"
    make_collection "$tree/big" "$big_files"
    sync

    # Apache will not serve as root (see apache-dav.conf).
    local apache_user apache_group
    if [ "$(id -u)" -eq 0 ]; then
        apache_user=nobody apache_group=$(id -gn nobody)
        chmod a+rx "$scratch"
        chown "$apache_user:$apache_group" "$scratch/apache/lock"
    else
        apache_user=$(id -un) apache_group=$(id -gn)
    fi
    sed -e "s|@PREFIX@|$scratch/nginx|g" -e "s|@ROOT@|$tree|g" "$here/nginx-propfind.conf" \
        >"$scratch/nginx/nginx.conf"
    sed -e "s|@PREFIX@|$scratch/apache|g" -e "s|@ROOT@|$tree|g" -e "s|@USER@|$apache_user|g" \
        -e "s|@GROUP@|$apache_group|g" "$here/apache-dav.conf" >"$scratch/apache/httpd.conf"

    local orvi_url=http://127.0.0.1:$server_port/dav nginx_url=http://127.0.0.1:$nginx_port
    local apache_url=http://127.0.0.1:$apache_port
    local path=/c$files/

    # Guest mode: the credential check would only blur what is measured.
    start_server -c "$tree" --dav-guest
    start_nginx "$scratch/nginx/nginx.conf" "$nginx_url/"
    start_apache "$scratch/apache/httpd.conf" "$apache_url/"

    # Complete answers first (this also warms every cache); then the load.
    local who url pid bytes_orvi bytes_nginx bytes_apache
    check_complete "$orvi_url$path" $((files + 1)) orvi
    bytes_orvi=$answer_bytes
    check_complete "$nginx_url$path" $((files + 1)) nginx
    bytes_nginx=$answer_bytes
    check_complete "$apache_url$path" $((files + 1)) Apache
    bytes_apache=$answer_bytes

    # One client at a time: no queueing, no sharing of threads.
    local -A one
    for who in orvi nginx apache; do
        case $who in
            orvi) url=$orvi_url$path ;;
            nginx) url=$nginx_url$path ;;
            apache) url=$apache_url$path ;;
        esac
        one[$who]=$(one_client_s "$url" 5)
    done

    local -A rps lat_avg bad cpu_s
    local load_before
    load_before=$(cut -d' ' -f1 /proc/loadavg)
    local round order
    for who in orvi nginx apache; do rps[$who]='' lat_avg[$who]='' bad[$who]=0 cpu_s[$who]=''; done
    for ((round = 0; round < rounds; round++)); do
        # Each server goes first once in three rounds.
        case $((round % 3)) in
            0) order='orvi nginx apache' ;;
            1) order='nginx apache orvi' ;;
            2) order='apache orvi nginx' ;;
        esac
        for who in $order; do
            case $who in
                orvi) url=$orvi_url$path pid=$server_pid ;;
                nginx) url=$nginx_url$path pid=$nginx_pid ;;
                apache) url=$apache_url$path pid=$apache_pid ;;
            esac
            run_wrk "$url" "$pid"
            wait_idle "$pid"
            rps[$who]+=" $wrk_rps"
            lat_avg[$who]+=" $wrk_lat_avg"
            cpu_s[$who]+=" $(awk -v c="$wrk_cpu_s" -v r="$wrk_rps" -v d="$(wrk_seconds)" \
                'BEGIN { printf "%.2f", 1000 * c / (r * d) }')"
            bad[$who]=$((bad[$who] + wrk_bad))
        done
    done
    local orvi_rss_after_load
    orvi_rss_after_load=$(peak_rss_kb "$server_pid")

    local med_orvi med_nginx med_apache
    # shellcheck disable=SC2086
    med_orvi=$(median ${rps[orvi]}) med_nginx=$(median ${rps[nginx]}) med_apache=$(median ${rps[apache]})
    mbps() { awk -v r="$1" -v b="$2" 'BEGIN { printf "%.0f", r * b / 1e6 }'; }

    # Memory: fresh processes, so each peak is that of the big answers alone.
    stop_server
    stop_nginx
    stop_apache
    start_server -c "$tree" --dav-guest
    measure_big "$orvi_url/big/" "$server_pid" orvi slow
    local orvi_idle=$big_idle_kb orvi_peak=$big_peak_kb orvi_slow_peak=$big_slow_peak_kb
    local orvi_big_s=$big_s orvi_slow_s=$big_slow_s orvi_big_bytes=$big_bytes
    stop_server
    local nginx_big_s='' nginx_peak='' nginx_idle='' apache_big_s=''
    if [ "$big_peers" = 1 ]; then
        start_nginx "$scratch/nginx/nginx.conf" "$nginx_url/"
        measure_big "$nginx_url/big/" "$nginx_pid" nginx
        nginx_idle=$big_idle_kb nginx_peak=$big_peak_kb nginx_big_s=$big_s
        stop_nginx
        start_apache "$scratch/apache/httpd.conf" "$apache_url/"
        measure_big "$apache_url/big/" "$apache_pid" Apache
        apache_big_s=$big_s
        stop_apache
    fi

    local row='%-44s %16s %16s %16s\n'
    printf 'PROPFIND Depth 1, allprop body; guest mode; tree on %s (%s); %s\n' "$base" \
        "$(stat -f -c %T "$scratch")" "$(cpu_line)"
    printf 'collection of %d files: wrk %s, %d runs each, medians; load average %s before the runs\n\n' \
        "$files" "$wrk_args" "$rounds" "$load_before"
    # shellcheck disable=SC2059,SC2086
    {
        printf "$row" "" orvi nginx Apache
        printf "$row" "responses in the answer" $((files + 1)) $((files + 1)) $((files + 1))
        printf "$row" "answer bytes" "$bytes_orvi" "$bytes_nginx" "$bytes_apache"
        printf "$row" "requests/s" "$med_orvi" "$med_nginx" "$med_apache"
        printf "$row" "XML MB/s" "$(mbps "$med_orvi" "$bytes_orvi")" "$(mbps "$med_nginx" "$bytes_nginx")" \
            "$(mbps "$med_apache" "$bytes_apache")"
        printf "$row" "orvi / this, requests/s" "" "$(ratio "$med_orvi" "$med_nginx")" \
            "$(ratio "$med_orvi" "$med_apache")"
        printf "$row" "one client: seconds per answer (median of 5)" "${one[orvi]}" "${one[nginx]}" \
            "${one[apache]}"
        printf "$row" "orvi / this, one client" "" "$(ratio "${one[nginx]}" "${one[orvi]}")" \
            "$(ratio "${one[apache]}" "${one[orvi]}")"
        printf "$row" "latency avg (wrk, median run)" "$(median_time ${lat_avg[orvi]})" \
            "$(median_time ${lat_avg[nginx]})" "$(median_time ${lat_avg[apache]})"
        printf "$row" "CPU ms per request, serving processes" "$(median ${cpu_s[orvi]})" \
            "$(median ${cpu_s[nginx]})" "$(median ${cpu_s[apache]})"
        printf "$row" "non-2xx answers and socket errors" "${bad[orvi]}" "${bad[nginx]}" "${bad[apache]}"
    }
    echo
    printf 'each run, requests/s: orvi%s; nginx%s; Apache%s\n' "${rps[orvi]}" "${rps[nginx]}" "${rps[apache]}"
    printf 'goals: orvi / Apache >= 3 (%s), orvi / nginx >= 1.0 (%s)\n' \
        "$(ratio "$med_orvi" "$med_apache")" "$(ratio "$med_orvi" "$med_nginx")"
    echo "orvi peak RSS after the load: $orvi_rss_after_load kB"
    echo
    printf 'collection of %d files, answer %d bytes; fresh processes\n' "$big_files" "$orvi_big_bytes"
    printf "$row" "" orvi nginx Apache
    printf "$row" "seconds per answer (median of 3)" "$orvi_big_s" "$nginx_big_s" "$apache_big_s"
    printf "$row" "peak RSS before, kB" "$orvi_idle" "$nginx_idle" ""
    printf "$row" "peak RSS after 3 answers, kB" "$orvi_peak" "$nginx_peak" ""
    printf "$row" "peak RSS after a slow reader, kB" "$orvi_slow_peak" "" ""
    printf 'slow reader: %s s for the answer (a third of the full speed)\n' "$orvi_slow_s"

    if [ "${bad[orvi]}" != 0 ]; then
        echo "the server answered ${bad[orvi]} PROPFIND requests wrongly or dropped them" >&2
        exit 1
    fi
}

# The -d duration of the wrk load in seconds.
wrk_seconds() {
    awk '{ for (i = 1; i <= NF; i++) if ($i ~ /^-d/) {
        d = substr($i, 3); if (d == "") d = $(i + 1)
        if (d ~ /m$/) d *= 60; else if (d ~ /s$/) d += 0
        print d + 0; exit } }' <<<"$wrk_args"
}

# The median of wrk times such as 12.34ms, 1.20s, 850.00us, kept in wrk's
# own notation.
median_time() {
    printf '%s\n' "$@" | awk '{
        v = $1 + 0
        if ($1 ~ /us$/) v /= 1000; else if ($1 ~ /ms$/) v += 0; else if ($1 ~ /m$/) v *= 60000; else if ($1 ~ /s$/) v *= 1000
        print v, $1 }' | sort -g | awk '{ t[NR] = $2 } END { print t[int((NR + 1) / 2)] }'
}

if [ "${1:-}" = "--inside" ]; then
    inside "$2"
else
    install_missing apache2 nginx-light libnginx-mod-http-dav-ext wrk curl
    build_release
    # A private network namespace: the fixed ports are free and nothing else
    # competes for loopback. Unprivileged, the caller keeps its own uid in
    # it (rather than in-netns.sh's mapped root), because Apache refuses to
    # serve as root and cannot switch to another user there.
    if [ "$(id -u)" -eq 0 ]; then
        exec "$repo/scripts/in-netns.sh" "$0" --inside "$build/orvi_editor_admin"
    else
        exec unshare --map-current-user --keep-caps -n \
            sh -c 'ip link set lo up && exec "$@"' sh "$0" --inside "$build/orvi_editor_admin"
    fi
fi
