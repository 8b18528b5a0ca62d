#!/bin/bash
# The blocking pool's hand-off alone (pool_hops.cpp): one caller's round
# trips one after another, then many callers at once, with the process's CPU
# per hop. See bench/README.md.
#
#   bench/run_pool_hops.sh [SRC]   SRC: the src/ directory whose pool is
#                                  measured (default: this tree's), so an
#                                  earlier commit's worktree can be compared
#
# Environment:
#   BENCH_BUILD_DIR   where the program goes (default: <repo>/build-bench)
#   BENCH_ROUNDS      runs; each line is printed and the medians last
#                     (default: 3)
#   BENCH_HOPS, BENCH_CALLERS, BENCH_WORK_US
#                     hops per run, callers in the loaded part, and the
#                     microseconds each of its jobs spins (default: 20000,
#                     200, 20)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
src=$(cd "${1:-$repo/src}" && pwd)
rounds=${BENCH_ROUNDS:-3}
hops=${BENCH_HOPS:-20000}
callers=${BENCH_CALLERS:-200}
work_us=${BENCH_WORK_US:-20}

mkdir -p "$build"
program=$build/pool_hops
# Header-only Asio; the pool's own sources where that tree has them.
sources=()
for f in worker_threads.cpp completion_queue.cpp; do
    [ -f "$src/http/$f" ] && sources+=("$src/http/$f")
done
g++ -std=c++20 -O2 -DNDEBUG -pthread -I"$src" -o "$program" "$here/pool_hops.cpp" "${sources[@]}"

lines=()
for _ in $(seq "$rounds"); do
    line=$("$program" "$hops" "$callers" "$work_us")
    echo "$line"
    lines+=("$line")
done
printf 'median:'
for key in $(printf '%s\n' "${lines[0]}" | tr ' ' '\n' | cut -d= -f1); do
    values=$(printf '%s\n' "${lines[@]}" | tr ' ' '\n' | sed -n "s/^$key=//p")
    # shellcheck disable=SC2086
    printf ' %s=%s' "$key" "$(median $values)"
done
printf '\n'
