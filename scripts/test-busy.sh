#!/bin/sh
# Runs the dev build's tests on a busy and on a small machine: three times
# while stress-ng keeps half of the cores busy, then once on four cores
# (taskset -c 0-3). Each test waits for the state it needs, never for a
# fixed time, so every run passes; a failure here is a test that depends on
# the machine's speed. Arguments go to ctest (e.g. -R browser).
#   scripts/test-busy.sh [CTEST_ARGUMENT...]
set -eu
cd "$(dirname "$0")/.."
if ! command -v stress-ng >/dev/null 2>&1; then
  echo "test-busy.sh: stress-ng not found (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
busy=$(( $(nproc) / 2 ))
[ "$busy" -ge 1 ] || busy=1

stress_pid=
cleanup() {
  if [ -n "$stress_pid" ]; then kill "$stress_pid" 2>/dev/null || true; wait "$stress_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

status=0
for run in 1 2 3; do
  echo "== run $run of 3, $busy of $(nproc) cores busy"
  stress-ng --cpu "$busy" --quiet &
  stress_pid=$!
  start=$(date +%s)
  ctest --preset dev "$@" || status=1
  echo "== run $run: $(( $(date +%s) - start )) s"
  kill "$stress_pid" 2>/dev/null || true
  wait "$stress_pid" 2>/dev/null || true
  stress_pid=
done

echo "== on four cores (taskset -c 0-3)"
start=$(date +%s)
taskset -c 0-3 ctest --preset dev "$@" || status=1
echo "== four cores: $(( $(date +%s) - start )) s"
exit $status
