#!/bin/sh
# Front-end figures (bundle size; /edit to an editable editor, cold and warm;
# the file list after its listing answer; the preview of a markdown file with
# 120 code fences, opened and typed into); see frontend.mjs.
# Uses the normal build in build/ (./scripts/build.sh builds it); BUILD_DIR
# names another. BENCH_RUNS, BENCH_FENCE_RUNS, BENCH_KEYS and BENCH_BURST
# change the counts (10, 5, 10, 20); BENCH_PARTS=editable,list,fences picks
# the measurements (all by default).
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
# The sources the build was made from, and whether they had changes then
# uncommitted (as far as git can tell now).
source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
if [ -n "$source_dir" ] && git -C "$source_dir" rev-parse --short HEAD >/dev/null 2>&1; then
  echo "build: $build, sources $source_dir at $(git -C "$source_dir" rev-parse --short HEAD)" \
    "($(git -C "$source_dir" status --porcelain --untracked-files=no -- static | wc -l) changed files under static/ now)"
fi
work=$(mktemp -d)
trap 'kill $pid 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/content"
HOME="$work/home" "$build/orvi_editor_admin" -c "$work/content" --file-api --dav-guest >"$work/out" 2>&1 &
pid=$!
until grep -q 'Listening on' "$work/out" 2>/dev/null; do sleep 0.05; done
node "$here/frontend.mjs" "$build/generated/frontend/editor-component.bundle.js" "$work/content"
