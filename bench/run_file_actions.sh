#!/bin/bash
# The file browser's transfers and walks: the largest upload (512 MiB, with
# Content-Length and chunked) and its download, with the server's peak
# resident memory after each, and info and find over a tree larger than
# their bound of members looked at. See bench/README.md.
#
#   bench/run_file_actions.sh                     build a Release binary, then measure
#   BENCH_BINARY=path bench/run_file_actions.sh   measure that binary instead
#
# Environment:
#   BENCH_BUILD_DIR    build directory (default: <repo>/build-bench, shared
#                      with the other scripts)
#   BENCH_FILES_DIR    where the scratch directory goes (default: the build
#                      directory; not a tmpfs)
#   BENCH_UPLOAD_MIB   size of the uploaded file (default: 512, the limit)
#   BENCH_TREE_DIRS, BENCH_TREE_FILES
#                      the walked tree: folders, empty files in each
#                      (default: 300, 400, so 120,300 members)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
upload_mib=${BENCH_UPLOAD_MIB:-512}
tree_dirs=${BENCH_TREE_DIRS:-300}
tree_files=${BENCH_TREE_FILES:-400}

base=http://127.0.0.1:$server_port
host="Host: 127.0.0.1:$server_port"

# One request with curl's further arguments; prints "STATUS SECONDS" and
# leaves the body in $scratch/body.bin.
timed() {
    curl -s -o "$scratch/body.bin" -w '%{http_code} %{time_total}' -H "$host" "$@"
}

# The tree the walks go through: tree/dNNN/file-NNNN.txt.
make_tree() {
    local d
    for d in $(seq -f 'd%03g' 0 $((tree_dirs - 1))); do
        mkdir -p "$1/tree/$d"
        (cd "$1/tree/$d" && seq -f 'file-%04g.txt' 0 $((tree_files - 1)) | xargs touch)
    done
}

inside() {
    binary=$1
    make_scratch "${BENCH_FILES_DIR:-$build}" files-bench BENCH_FILES_DIR
    local content=$scratch/orvi/content
    mkdir -p "$content"
    head -c $((upload_mib << 20)) /dev/urandom >"$scratch/src/big.bin"
    make_tree "$content"

    start_server --file-api --dav-guest -c "$content"
    local row='%-52s %8s %10s %12s\n' r
    echo "$(cpu_line); scratch on $scratch_fs"
    printf "$row" "" status seconds "peak RSS kB"
    r=$(timed -H 'Content-Type: application/octet-stream' --data-binary @"$scratch/src/big.bin" \
        "$base/api/upload?path=big.bin")
    printf "$row" "upload $upload_mib MiB, Content-Length" $r "$(peak_rss_kb "$server_pid")"
    r=$(timed -H 'Transfer-Encoding: chunked' --data-binary @"$scratch/src/big.bin" \
        "$base/api/upload?path=big.bin&replace=1")
    printf "$row" "upload $upload_mib MiB, chunked, replacing" $r "$(peak_rss_kb "$server_pid")"
    r=$(timed "$base/api/download?path=big.bin")
    cmp -s "$scratch/body.bin" "$scratch/src/big.bin" || { echo "the download differs" >&2; exit 1; }
    printf "$row" "download $upload_mib MiB" $r "$(peak_rss_kb "$server_pid")"
    rm -f "$scratch/body.bin"

    local members=$((tree_dirs * (tree_files + 1)))
    for query in "info?path=tree" "find?q=no-such-name" "find?q=file-0001"; do
        r=$(timed "$base/api/$query")
        printf "$row" "$query ($members members)" $r "$(peak_rss_kb "$server_pid")"
        echo "    $(grep -o '"entries_cut":[a-z]*\|"cut_reason":[^}]*' "$scratch/body.bin" | head -1)"
    done
    stop_server
}

install_tools() { install_missing curl; }

run_in_netns install_tools build_release -- "$@"
