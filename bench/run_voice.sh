#!/bin/bash
# Dictation figures (voice_bench.cpp, built with the tests in build/) and,
# side by side, the engine's own batch decoder pocketsphinx_continuous on
# the same recordings. See bench/README.md.
#
#   bench/run_voice.sh [STREAMS]   STREAMS: real-time streams at once (default 8)
#
# Environment:
#   BENCH_BUILD_DIR   the build with tests/voice_bench (default: <repo>/build)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=${BENCH_BUILD_DIR:-$repo/build}
data=/usr/share/pocketsphinx/test/data/librivox

"$build/tests/voice_bench" "${1:-8}"

# The batch decoder: CPU seconds (user + system, the model load included,
# once per file as it runs) per second of audio over the same five files.
cpu=0
audio=0
for wav in "$data"/*.wav; do
    t=$( { /usr/bin/time -f '%U %S' pocketsphinx_continuous -infile "$wav" -logfn /dev/null >/dev/null; } 2>&1 | tail -1)
    cpu=$(echo "$cpu + ${t% *} + ${t#* }" | bc -l)
    audio=$(echo "$audio + $(soxi -D "$wav")" | bc -l)
done
printf 'pocketsphinx_continuous, %.1f s of audio in 5 runs: %.3f CPU s per audio s (model load included)\n' \
    "$audio" "$(echo "$cpu / $audio" | bc -l)"
