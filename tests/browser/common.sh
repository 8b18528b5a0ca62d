# shellcheck shell=sh disable=SC2154 # here: set by the runner
# Start-up shared by the browser test runners (POSIX sh; sourced, not run).
#
# The runner sets `here` to its own directory and sources this with its
# arguments, SERVER_BINARY BUILD_DIR [TEST_FILE...], still in "$@". This
# checks them, re-runs the runner inside a private network namespace
# (scripts/in-netns.sh) unless it already runs there, so the fixed address
# 127.0.0.1:8080 is free and nothing leaves the machine, and checks for
# Chromium and playwright-core. It leaves repo, server, build, chromium and
# shots (BUILD_DIR/browser-screenshots, made) set, and only the TEST_FILE
# arguments in "$@".

if [ $# -lt 2 ]; then
  echo "usage: $0 SERVER_BINARY BUILD_DIR [TEST_FILE...]" >&2
  exit 2
fi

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
