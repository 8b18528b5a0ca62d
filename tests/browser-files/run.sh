#!/bin/sh
# Browser tests of the pages against the real file service: the real server
# binary with --file-api over a temporary content directory, nothing played
# in between on /api.
#   tests/browser-files/run.sh SERVER_BINARY BUILD_DIR [TEST_FILE...]
# Runs inside a private network namespace (scripts/in-netns.sh) so the fixed
# address 127.0.0.1:8080 is free and nothing leaves the machine. Each test
# file starts its own server (content-server.mjs), so the files run one at a
# time. Screenshots go to BUILD_DIR/browser-screenshots.
set -eu

if [ $# -lt 2 ]; then
  echo "usage: $0 SERVER_BINARY BUILD_DIR [TEST_FILE...]" >&2
  exit 2
fi

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
server=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(mkdir -p "$2" && cd "$2" && pwd)
shift 2

if [ -z "${ORVI_BROWSER_IN_NETNS:-}" ]; then
  ORVI_BROWSER_IN_NETNS=1 exec "$repo/scripts/in-netns.sh" "$here/run.sh" "$server" "$build" "$@"
fi

chromium=${ORVI_CHROMIUM:-/usr/bin/chromium}
if [ ! -x "$chromium" ]; then
  echo "browser tests: $chromium not found (apt-get install chromium)" >&2
  exit 1
fi
if [ ! -d "$repo/static/node_modules/playwright-core" ]; then
  echo "browser tests: static/node_modules/playwright-core missing (npm ci in static/)" >&2
  exit 1
fi

shots="$build/browser-screenshots"
mkdir -p "$shots"

if [ $# -eq 0 ]; then
  set -- tests/browser-files/
fi

set +e
cd "$repo"
ORVI_BINARY="$server" ORVI_SCREENSHOT_DIR="$shots" ORVI_CHROMIUM="$chromium" \
  node --test --test-concurrency=1 "$@"
status=$?
set -e
echo "browser tests with the file service: screenshots in $shots"
exit $status
