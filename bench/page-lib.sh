# Helpers of the page benchmarks (POSIX sh; sourced, not run). They measure
# the normal build in build/ (BUILD_DIR names another) with a browser or a
# node client, where the scripts of bench/lib.sh build a Release server of
# their own. The sourcing script sets $here (the bench/ directory) first.

repo=$(cd "$here/.." && pwd)

# Seconds a server may take to say it listens before the bench gives up.
server_start_limit=60

# need_server BUILD: ends the script unless BUILD holds the server.
need_server() {
  if [ ! -x "$1/orvi_editor_admin" ]; then
    echo "no server in $1: run ./scripts/build.sh or set BUILD_DIR" >&2
    exit 1
  fi
}

# in_own_netns "$@": runs the script again in a network namespace of its
# own (the server's fixed port is free there, nothing leaves the machine).
in_own_netns() {
  if [ -z "${ORVI_BENCH_IN_NETNS:-}" ]; then
    ORVI_BENCH_IN_NETNS=1 exec "$repo/scripts/in-netns.sh" "$0" "$@"
  fi
}

# start_file_server BUILD WORK: BUILD's server with the file endpoints over
# a fresh WORK/content (HOME WORK/home, its output in WORK/out); returns
# once it listens, with its process in $pid.
start_file_server() {
  rm -rf "$2/home" "$2/content" "$2/out"
  mkdir -p "$2/home" "$2/content"
  HOME="$2/home" "$1/orvi_editor_admin" -c "$2/content" --file-api --dav-guest >"$2/out" 2>&1 &
  pid=$!
  waited=0
  until grep -q 'Listening on' "$2/out" 2>/dev/null; do
    if ! kill -0 "$pid" 2>/dev/null || [ "$waited" -ge $((server_start_limit * 20)) ]; then
      cat "$2/out" >&2
      echo "the server in $1 did not start" >&2
      exit 1
    fi
    waited=$((waited + 1))
    sleep 0.05
  done
}

stop_server() {
  if [ -n "${pid:-}" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=
  fi
}
