#!/bin/bash
# What syncing every change before its answer costs: the server as it runs
# (every write synced), with --no-sync, and nginx's WebDAV module (which
# never syncs), on the disk and on tmpfs. See bench/README.md.
#
#   bench/run_durability.sh     build a Release binary and the load driver,
#                               then measure
#
# Environment:
#   BENCH_BUILD_DIR    build directory (default: <repo>/build-bench)
#   BENCH_DISK_DIR     where the disk's scratch directory goes (default: the
#                      build directory; it must not be a tmpfs). Needs about
#                      1.5 GB free.
#   BENCH_TMPFS_DIR    a directory on tmpfs (default: /dev/shm)
#   BENCH_BIG_MB       size of the large PUT in MiB (default: 512)
#   BENCH_REPEAT       runs of each measurement; the median counts (default: 3)
#   BENCH_SMALL_PUTS   small files written per run (default: 2000)
#   BENCH_SAVES        editor saves per run (default: 200)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
big_mb=${BENCH_BIG_MB:-512}
repeat=${BENCH_REPEAT:-3}
small_puts=${BENCH_SMALL_PUTS:-2000}
small_bytes=2048
saves=${BENCH_SAVES:-200}

# Seconds for $small_puts PUTs (each read back) of $small_bytes on $1
# connections to port $2 under URL path $3 (a fresh collection each run).
small_load() {
    local line seconds
    line=$("$build/dav_load" 127.0.0.1 "$2" "$3" "$1" $((small_puts / $1)) "$small_bytes" \
        2>"$scratch/load-errors.txt") || {
        echo "the load driver failed:" >&2
        cat "$scratch/load-errors.txt" >&2
        exit 1
    }
    seconds=$(printf '%s\n' "$line" | tr ' ' '\n' | sed -n 's/^seconds=//p')
    echo "$seconds"
}

# Seconds for one PUT of $big to URL $1, which must create the file.
big_put() {
    local out code time
    out=$(curl -s -o /dev/null -w '%{http_code} %{time_total}' -T "$big" "$1") || true
    read -r code time <<<"$out"
    if [ "$code" != 201 ]; then
        echo "PUT $1: status $code" >&2
        exit 1
    fi
    echo "$time"
}

# Seconds for $saves saves of a 16 KiB text over one file, on one
# connection, as the editor sends them (POST /api/file).
editor_saves() {
    local urls=() i out
    for ((i = 0; i < saves; i++)); do
        urls+=(-o /dev/null "http://127.0.0.1:$server_port/api/file?path=saved.md")
    done
    out=$(curl -s -w '%{http_code} %{time_total}\n' --data-binary @"$scratch/src/text.md" \
        -H 'Content-Type: text/plain' "${urls[@]}") || true
    if printf '%s\n' "$out" | awk '$1 != 200 && $1 != 201 { bad = 1 } END { exit !bad }'; then
        echo "an editor save failed: $(printf '%s\n' "$out" | sort | uniq -c | head -3)" >&2
        exit 1
    fi
    printf '%s\n' "$out" | awk '{ t += $2 } END { printf "%.3f", t }'
}

# The file-system calls alone (bench/sync_floor.cpp): what any server that
# syncs each new file and its name before answering waits for on this disk.
build_floor() {
    mkdir -p "$build"
    if [ ! -x "$build/sync_floor" ] || [ "$here/sync_floor.cpp" -nt "$build/sync_floor" ]; then
        g++ -std=c++20 -O2 -Wall -Wextra -pthread -o "$build/sync_floor" "$here/sync_floor.cpp"
    fi
}

# Seconds for $small_puts files of $small_bytes made by sync_floor on $1
# threads in a fresh directory below $2.
floor_run() {
    local dir line
    dir=$(mktemp -d "$2/floor-XXXXXX")
    sync
    line=$("$build/sync_floor" "$dir" "$1" $((small_puts / $1)) "$small_bytes") || exit 1
    rm -rf "$dir"
    printf '%s\n' "$line" | tr ' ' '\n' | sed -n 's/^seconds=//p'
}

# One row for sync_floor on the tree $1: 1 and 16 threads.
measure_floor() {
    local one=() many=() i
    mkdir -p "$1"
    for ((i = 0; i < repeat; i++)); do
        one+=("$(floor_run 1 "$1")")
        many+=("$(floor_run 16 "$1")")
    done
    rm -rf "$1"
    printf '%s %s - -\n' "$(median "${one[@]}")" "$(median "${many[@]}")"
}

# Measures one server on the tree $1 (its file system's name $2) and prints
# one row: small PUTs on 1 and 16 connections, the big PUT, the saves.
# $3: orvi, orvi-nosync or nginx.
measure() {
    local root=$1 who=$3 port prefix pid one=() many=() bigs=() saved=() i
    rm -rf "$root"
    mkdir -p "$root" "$root.body"
    case $who in
    orvi) start_server -c "$root" --dav-guest --file-api ;;
    orvi-nosync) start_server -c "$root" --dav-guest --file-api --no-sync ;;
    nginx)
        sed -e "s|@PREFIX@|$scratch|g" -e "s|@ROOT@|$root|g" \
            -e "s|@BODY_TEMP@|$root.body|g" -e "s|@USER@|$(id -un)|g" -e "s|@GROUP@|$(id -gn)|g" \
            "$here/nginx-dav.conf" >"$scratch/nginx.conf"
        start_nginx "$scratch/nginx.conf" "http://127.0.0.1:$nginx_port/"
        ;;
    esac
    if [ "$who" = nginx ]; then port=$nginx_port prefix=; else port=$server_port prefix=/dav; fi
    for ((i = 0; i < repeat; i++)); do
        mkdir "$root/one-$i" "$root/many-$i"
        sync
        one+=("$(small_load 1 "$port" "$prefix/one-$i/")")
        many+=("$(small_load 16 "$port" "$prefix/many-$i/")")
        rm -f "$root/big.bin"
        sync
        bigs+=("$(big_put "http://127.0.0.1:$port$prefix/big.bin")")
        if [ "$who" != nginx ]; then saved+=("$(editor_saves)"); fi
    done
    if ! cmp -s "$root/big.bin" "$big"; then
        echo "$who stored something else than was sent" >&2
        exit 1
    fi
    if [ "$who" = nginx ]; then stop_nginx; else stop_server; fi
    rm -rf "$root" "$root.body"
    printf '%s %s %s %s\n' "$(median "${one[@]}")" "$(median "${many[@]}")" "$(median "${bigs[@]}")" \
        "$(if [ "${#saved[@]}" -gt 0 ]; then median "${saved[@]}"; else echo -; fi)"
}

inside() {
    binary=$1
    make_scratch "${BENCH_DISK_DIR:-$build}" durability-bench BENCH_DISK_DIR
    local shm_base=${BENCH_TMPFS_DIR:-/dev/shm}
    shm=$(mktemp -d "$shm_base/durability-bench-XXXXXX")
    exit_dirs=("$shm")
    if [ "$(stat -f -c %T "$shm")" != tmpfs ]; then
        echo "BENCH_TMPFS_DIR=$shm_base is not a tmpfs" >&2
        exit 1
    fi
    big=$scratch/src/big.bin
    head -c "$((big_mb * 1048576))" /dev/urandom >"$big"
    head -c 16384 /dev/urandom | base64 -w 76 | head -c 16384 >"$scratch/src/text.md"

    local row='%-8s %-12s %16s %16s %16s %16s\n' fs dir who r
    printf 'files on %s (%s) and %s (tmpfs); %s\n' "$scratch_base" "$scratch_fs" "$shm_base" "$(cpu_line)"
    printf 'median of %d runs; seconds (lower is better)\n\n' "$repeat"
    # shellcheck disable=SC2059
    printf "$row" "" "" "$small_puts x 2 KB" "$small_puts x 2 KB" "PUT $big_mb MiB" "$saves saves"
    # shellcheck disable=SC2059
    printf "$row" "fs" "server" "1 connection" "16 connections" "" "(/api/file)"
    for fs in disk tmpfs; do
        if [ "$fs" = disk ]; then dir=$scratch/tree; else dir=$shm/tree; fi
        for who in orvi orvi-nosync nginx floor; do
            if [ "$who" = floor ]; then
                read -r -a r <<<"$(measure_floor "$dir")"
            else
                read -r -a r <<<"$(measure "$dir" "$fs" "$who")"
            fi
            # shellcheck disable=SC2059
            printf "$row" "$fs" "$who" "${r[0]}" "${r[1]}" "${r[2]}" "${r[3]}"
        done
    done
    echo
    echo "small PUTs: dav_load's pairs, each PUT read back by a GET; 16 connections: 125 files each"
    echo "floor: sync_floor, the file-system calls of the small PUTs alone (threads, no HTTP)"
}

run_in_netns build_release build_driver build_floor -- "$@"
