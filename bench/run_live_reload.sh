#!/bin/sh
# The time from another program's write of the open file to the page's
# reload (see live-reload.mjs). Uses the normal build in build/; BUILD_DIR
# names another, BENCH_RUNS the count (20).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/page-lib.sh"
build=${BUILD_DIR:-$repo/build}
need_server "$build"
in_own_netns "$@"

work=$(mktemp -d)
trap 'stop_server; rm -rf "$work"' EXIT
start_file_server "$build" "$work"
node "$here/live-reload.mjs" "$work/content"
