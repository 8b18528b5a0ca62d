#!/bin/sh
# Installs what is missing, builds, and runs every test: once in a normal
# build and once under AddressSanitizer and UndefinedBehaviorSanitizer; then
# a short run of every fuzz target when clang is there.
set -e
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

echo "== build and test (build/)"
./scripts/build.sh
ctest --test-dir build --output-on-failure

echo "== build and test under ASan+UBSan (build-sanitize/)"
BUILD_DIR=build-sanitize BUILD_TYPE=Debug CMAKE_ARGS="-DORVI_SANITIZE=ON" ./scripts/build.sh
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure

if command -v clang++-14 >/dev/null 2>&1; then
  echo "== fuzz every target for 60 s (build-fuzz/)"
  ./scripts/fuzz.sh 60
else
  echo "== fuzzing skipped: clang++-14 not found (apt-get install clang-14 libclang-rt-14-dev)"
fi
