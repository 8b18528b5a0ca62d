#!/bin/sh
# Builds the libFuzzer targets with the fuzz preset into build-fuzz/ (clang,
# ASan+UBSan; FUZZ_BUILD_DIR and FUZZ_CXX choose another directory and
# compiler) and runs each for SECONDS (default 60), all at once, one process
# per target.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     e.g. scripts/fuzz.sh 1800 connection
#
# Each target starts from a copy of its seed corpus (tests/fuzz/corpus/NAME),
# so the committed corpus does not grow. The copies, the logs and any crash,
# leak or timeout reproducers stay in $FUZZ_WORK (default: a new directory
# under /tmp, removed again after a clean run); pass the same FUZZ_WORK again
# to continue from a grown corpus.
# Fails when any target reports a finding.
set -e
cd "$(dirname "$0")/.."
ROOT="$(pwd)"
SECONDS_EACH="${1:-60}"
[ $# -gt 0 ] && shift
TARGETS="${*:-path auth headers xml allow connection}"
BUILD_DIR="${FUZZ_BUILD_DIR:-build-fuzz}"
CXX_CLANG="${FUZZ_CXX:-clang++-14}"

# The fuzz build reuses the front-end files of the main build when there are
# some: it would otherwise run npm in static/ under the feet of that build.
FRONTEND=""
if [ -f build/generated/frontend/editor-component.bundle.js ] &&
   [ -f build/generated/frontend/index2.html ]; then
  FRONTEND="$ROOT/build/generated/frontend"
fi

echo "== build the fuzz targets ($BUILD_DIR/)"
cmake --preset fuzz -B "$BUILD_DIR" -DCMAKE_CXX_COMPILER="$CXX_CLANG" \
  -DORVI_FRONTEND_PREBUILT="$FRONTEND" >/dev/null
targets_to_build=""
for t in $TARGETS; do targets_to_build="$targets_to_build ${t}_fuzz"; done
cmake --build "$BUILD_DIR" --target $targets_to_build

WORK="${FUZZ_WORK:-$(mktemp -d /tmp/orvi-fuzz.XXXXXX)}"
mkdir -p "$WORK"
echo "== fuzz for ${SECONDS_EACH}s each: $TARGETS (work directory $WORK)"

# Leaks and UB end a run like a crash does.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

for t in $TARGETS; do
  mkdir -p "$WORK/$t/corpus" "$WORK/$t/findings"
  cp -n tests/fuzz/corpus/"$t"/* "$WORK/$t/corpus/" 2>/dev/null || true
  dict=""
  [ "$t" = connection ] && dict="-dict=$ROOT/tests/fuzz/http.dict"
  # Each target in a directory of its own: the command-line target reads
  # the files it is given relative to it.
  (set +e; cd "$WORK/$t" || exit 1
   "$ROOT/$BUILD_DIR/tests/fuzz/${t}_fuzz" \
      -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$WORK/$t/findings/" $dict \
      corpus </dev/null >"$WORK/$t/log" 2>&1
   echo $? >"$WORK/$t/status") &
done
wait

failed=0
for t in $TARGETS; do
  status="$(cat "$WORK/$t/status" 2>/dev/null || echo '?')"
  summary="$(grep -a 'DONE ' "$WORK/$t/log" | tail -n 1)"
  if [ "$status" = 0 ]; then
    echo "ok      $t: $summary"
  else
    failed=1
    echo "FAILED  $t (exit $status): log $WORK/$t/log"
    for f in "$WORK/$t/findings"/*; do [ -e "$f" ] && echo "        reproducer: $f"; done
    grep -a -m 3 -E 'ERROR: |runtime error|finding:|invariant broken' "$WORK/$t/log" | sed 's/^/        /'
  fi
done
[ "$failed" = 0 ] || {
  echo "Reproduce with: $BUILD_DIR/tests/fuzz/TARGET_fuzz REPRODUCER"
  exit 1
}
# A clean run in a work directory of its own leaves nothing worth keeping.
[ -n "${FUZZ_WORK:-}" ] || rm -rf "$WORK"
