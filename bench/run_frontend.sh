#!/bin/sh
# Front-end figures (bundle size; /edit to an editable editor, cold and warm;
# the file list after its listing answer; the preview of a markdown file with
# 120 code fences, opened and typed into); see frontend.mjs.
# Uses the normal build in build/ (./scripts/build.sh builds it); BUILD_DIR
# names another. BENCH_RUNS, BENCH_FENCE_RUNS, BENCH_KEYS and BENCH_BURST
# change the counts (10, 5, 10, 20); BENCH_PARTS=editable,list,fences picks
# the measurements (all by default).
#
# BENCH_BUILDS="DIR1 DIR2 ..." compares builds instead: BENCH_ROUNDS rounds
# (3) of one run per build in turn, so that a change in the machine's load
# reaches all of them alike, then every figure per build over all rounds
# (frontend-compare.mjs).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/page-lib.sh"
builds=${BENCH_BUILDS:-${BUILD_DIR:-$repo/build}}
for build in $builds; do need_server "$build"; done
in_own_netns "$@"

# The sources a build was made from, and whether they had changes then
# uncommitted (as far as git can tell now).
describe() {
  source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$1/CMakeCache.txt" 2>/dev/null || true)
  if [ -n "$source_dir" ] && git -C "$source_dir" rev-parse --short HEAD >/dev/null 2>&1; then
    echo "$1: sources $source_dir at $(git -C "$source_dir" rev-parse --short HEAD)" \
      "($(git -C "$source_dir" status --porcelain --untracked-files=no -- static | wc -l) changed files under static/ now)"
  else
    echo "$1"
  fi
}

work=$(mktemp -d)
trap 'stop_server; rm -rf "$work"' EXIT

# run BUILD [JSON]: one frontend.mjs run against a fresh server of BUILD.
run() {
  start_file_server "$1" "$work"
  BENCH_JSON=${2:-} BENCH_LABEL="$1" node "$here/frontend.mjs" "$1/generated/frontend/editor-component.bundle.js" "$work/content"
  stop_server
}

if [ -z "${BENCH_BUILDS:-}" ]; then
  echo "build: $(describe "$builds")"
  run "$builds"
  exit 0
fi
for build in $builds; do describe "$build"; done
rounds=${BENCH_ROUNDS:-3}
round=1
while [ "$round" -le "$rounds" ]; do
  n=0
  for build in $builds; do
    n=$((n + 1))
    echo "round $round, $build" >&2
    run "$build" "$work/run-$round-$n.json" >"$work/run-$round-$n.txt"
  done
  round=$((round + 1))
done
node "$here/frontend-compare.mjs" "$work"/run-*.json
