#!/bin/bash
# Refusal times of wrong WebDAV passwords by shape (L-1, L, L+1 bytes; a
# correct prefix against a wrong first byte at the real length L), first of
# the credential check itself, then over the wire against the Release
# binary. Prints medians; see bench/README.md.
#
#   bench/run_auth_timing.sh
#
# Environment:
#   BENCH_BUILD_DIR     build directory (default: <repo>/build-bench)
#   BENCH_AUTH_LEN      length L of the configured password (default: 20)
#   BENCH_AUTH_ROUNDS   samples per candidate (default: 2001 direct, 20001
#                       over the wire)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
len=${BENCH_AUTH_LEN:-20}

# The driver compiles the credential check in, for the direct figures, and
# encodes its credentials with the tests' own header-only encoder.
build_driver() {
    mkdir -p "$build"
    local src="$here/auth_timing.cpp $repo/src/app/basic_auth.cpp $repo/src/app/base64.cpp
        $repo/src/http/utf8.cpp"
    local newest
    newest=$(ls -t $src "$repo/tests/support/basic_credentials.hpp" | head -n 1)
    if [ ! -x "$build/auth_timing" ] || [ "$newest" -nt "$build/auth_timing" ]; then
        g++ -std=c++20 -O2 -Wall -Wextra -I"$repo/src" -I"$repo/tests" -o "$build/auth_timing" $src
    fi
}

inside() {
    binary=$1
    make_scratch "$build" auth-bench BENCH_BUILD_DIR
    # Printable, no ":" and no "Z" (the driver's stand-in for a wrong byte).
    local password
    password=$(head -c 4096 /dev/urandom | tr -dc 'a-zA-Y0-9' | head -c "$len")

    echo "password length L = $len; $(cpu_line)"
    echo
    echo "credentials_match, per call:"
    "$build/auth_timing" direct bob "$password" "${BENCH_AUTH_ROUNDS:-2001}"
    echo
    # The password file keeps it off this script's own command lines too.
    printf '%s\n' "$password" >"$scratch/pass"
    start_server -c "$scratch/content" --dav-user bob --dav-pass-file "$scratch/pass"
    echo "GET /dav/missing over one keep-alive connection, per round trip:"
    "$build/auth_timing" wire 127.0.0.1 "$server_port" bob "$password" "${BENCH_AUTH_ROUNDS:-20001}"
    stop_server
}

run_in_netns build_release build_driver -- "$@"
