#!/bin/sh
# The time from another program's write of the open file to the page's
# reload (see live-reload.mjs). Uses the normal build in build/; BUILD_DIR
# names another, BENCH_RUNS the count (20).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=${BUILD_DIR:-$repo/build}
if [ ! -x "$build/orvi_editor_admin" ]; then
  echo "no server in $build: run ./scripts/build.sh or set BUILD_DIR" >&2
  exit 1
fi
if [ -z "${ORVI_BENCH_IN_NETNS:-}" ]; then
  ORVI_BENCH_IN_NETNS=1 exec "$repo/scripts/in-netns.sh" "$0" "$@"
fi

work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/content"
HOME="$work/home" "$build/orvi_editor_admin" -c "$work/content" --file-api --dav-guest >"$work/out" 2>&1 &
pid=$!
until grep -q 'Listening on' "$work/out" 2>/dev/null; do sleep 0.05; done
node "$here/live-reload.mjs" "$work/content"
