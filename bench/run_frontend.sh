#!/bin/sh
# Front-end figures (bundle size, time to an editable editor); see frontend.mjs.
# Uses the normal build in build/ (./scripts/build.sh builds it).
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
trap 'kill $pid 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/content"
HOME="$work/home" "$build/orvi_editor_admin" -c "$work/content" >"$work/out" 2>&1 &
pid=$!
until grep -q 'Listening on' "$work/out" 2>/dev/null; do sleep 0.05; done
node "$here/frontend.mjs" "$build/generated/frontend/editor-component.bundle.js"
