#!/bin/sh
# Browser tests of the front end against the real server binary.
#   tests/browser/run.sh SERVER_BINARY BUILD_DIR [TEST_FILE...]
# Runs inside a private network namespace (scripts/in-netns.sh) so the fixed
# address 127.0.0.1:8080 is free and nothing leaves the machine. Chromium is
# the system's /usr/bin/chromium; playwright-core comes from static/node_modules.
# Screenshots go to BUILD_DIR/browser-screenshots.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"

work=$(mktemp -d)
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$work/home" "$work/content"
HOME="$work/home" "$server" -c "$work/content" >"$work/server.out" 2>"$work/server.err" &
server_pid=$!

i=0
until grep -q 'Listening on http://127.0.0.1:8080' "$work/server.out" 2>/dev/null; do
  i=$((i + 1))
  if [ $i -gt 100 ] || ! kill -0 "$server_pid" 2>/dev/null; then
    echo "browser tests: the server did not start" >&2
    cat "$work/server.out" "$work/server.err" >&2
    exit 1
  fi
  sleep 0.1
done

# Test files given as paths relative to the repository or absolute; by
# default every *.test.mjs here.
if [ $# -eq 0 ]; then
  set -- tests/browser/
fi

set +e
cd "$repo"
ORVI_SCREENSHOT_DIR="$shots" ORVI_CHROMIUM="$chromium" \
  node --test --test-concurrency=4 "$@"
status=$?
set -e
echo "browser tests: screenshots in $shots"
exit $status
