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

here=$(cd "$(dirname "$0")" && pwd)
. "$here/../browser/common.sh"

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
