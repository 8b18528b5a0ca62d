#!/bin/sh
# GET /api/search against ripgrep (Debian's ripgrep, install-deps --bench)
# over the same generated tree, warm and cold; see search.mjs.
# Uses the build in build/; BUILD_DIR names another. BENCH_RUNS (10)
# changes the count of warm runs.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/page-lib.sh"
build=${BUILD_DIR:-$repo/build}
need_server "$build"
command -v rg >/dev/null || { echo "rg not found: scripts/install-deps.sh --bench" >&2; exit 1; }
in_own_netns "$@"

# Not a tmpfs: the cold runs read from the disk.
work=$(mktemp -d "${BENCH_SEARCH_DIR:-$build}/search-bench.XXXXXX")
trap 'stop_server; rm -rf "$work"' EXIT
start_file_server "$build" "$work"
node "$here/search.mjs" "$work/content"
