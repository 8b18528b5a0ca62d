#!/bin/sh
# GET /api/search against ripgrep (Debian's ripgrep, install-deps --bench)
# over the same generated tree, warm and cold; see search.mjs.
# Uses the build in build/; BUILD_DIR names another. BENCH_RUNS (10)
# changes the count of warm runs.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=${BUILD_DIR:-$repo/build}
if [ ! -x "$build/orvi_editor_admin" ]; then
  echo "no server in $build: build it first or set BUILD_DIR" >&2
  exit 1
fi
command -v rg >/dev/null || { echo "rg not found: scripts/install-deps.sh --bench" >&2; exit 1; }
if [ -z "${ORVI_BENCH_IN_NETNS:-}" ]; then
  ORVI_BENCH_IN_NETNS=1 exec "$repo/scripts/in-netns.sh" "$0" "$@"
fi

# Not a tmpfs: the cold runs read from the disk.
work=$(mktemp -d "${BENCH_SEARCH_DIR:-$build}/search-bench.XXXXXX")
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/content"
HOME="$work/home" "$build/orvi_editor_admin" -c "$work/content" --file-api --dav-guest >"$work/out" 2>&1 &
pid=$!
until grep -q 'Listening on' "$work/out" 2>/dev/null; do sleep 0.05; done
node "$here/search.mjs" "$work/content"
