#!/bin/sh
# Installs what is missing, builds, and runs every test: once in the dev
# build (build/) and once under AddressSanitizer and UndefinedBehaviorSanitizer
# (build-sanitize/), both from CMakePresets.json; then a short run of every
# fuzz target when clang is there.
set -e
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

echo "== build and test (build/)"
cmake --preset dev >/dev/null
cmake --build --preset dev
ctest --preset dev

echo "== build and test under ASan+UBSan (build-sanitize/)"
cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset asan

if command -v clang++-14 >/dev/null 2>&1; then
  echo "== fuzz every target for 60 s (build-fuzz/)"
  ./scripts/fuzz.sh 60
else
  echo "== fuzzing skipped: clang++-14 not found (apt-get install clang-14 libclang-rt-14-dev)"
fi
