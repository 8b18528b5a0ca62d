# Shared by the peer scripts: the argument check and the private network
# namespace, the scratch directory, and the server they talk to.
# Source it after setting `here` (the script's directory); then call, in
# this order: peer_binary "$@"; [peer_mount_namespace;] peer_scratch PREFIX;
# peer_start_server ...

repo=$(cd "$here/../.." && pwd)

# Sets `binary` from $1 or ORVI_BINARY and re-runs the calling script ($0)
# inside a private network namespace once (flag variable NETNS_FLAG).
peer_binary() {
    binary=${1:-${ORVI_BINARY:-}}
    if [ -z "$binary" ] || [ ! -x "$binary" ]; then
        echo "usage: $0 SERVER_BINARY (or ORVI_BINARY=...): '$binary' is not an executable" >&2
        exit 2
    fi
    binary=$(realpath "$binary")
    if [ "$(eval echo "\${$NETNS_FLAG:-}")" != 1 ]; then
        export "$NETNS_FLAG=1"
        exec "$repo/scripts/in-netns.sh" "$0" "$binary"
    fi
}

indent() { sed 's/^/    /'; }

# Re-runs the calling script once more in a private mount namespace (flag
# variable MOUNTNS_FLAG), after peer_binary: file systems it mounts there, and
# files it binds over, are seen by no other process and go with the last
# process of the namespace.
peer_mount_namespace() {
    if [ "$(eval echo "\${$MOUNTNS_FLAG:-}")" != 1 ]; then
        export "$MOUNTNS_FLAG=1"
        exec unshare -m --propagation private "$0" "$binary"
    fi
}

# Makes `scratch` and removes it (and stops the server) on exit, unless
# ORVI_PEERS_KEEP=1.
peer_scratch() {
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/$1-XXXXXX")
    server_pid=''
    trap peer_cleanup EXIT
}
peer_cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    if [ "${ORVI_PEERS_KEEP:-}" = 1 ]; then
        echo "scratch directory kept: $scratch"
    else
        rm -rf "$scratch"
    fi
}

# peer_start_server CONTENT HOME USER PASSWORD [OPTION...]: the server on
# CONTENT with one account, the password given by file, and any further
# server options (then those of PEER_SERVER_OPTIONS, split at white space);
# waits for the listening line. Nothing of this environment reaches the
# server but the sanitizer settings of a sanitizer build.
peer_start_server() {
    local content=$1 home=$2 user=$3 pass=$4
    shift 4
    mkdir -p "$home" "$scratch/run"
    printf '%s\n' "$pass" >"$scratch/dav-pass"
    # shellcheck disable=SC2086
    (cd "$scratch/run" && exec env -i HOME="$home" \
        ${ASAN_OPTIONS+ASAN_OPTIONS="$ASAN_OPTIONS"} ${UBSAN_OPTIONS+UBSAN_OPTIONS="$UBSAN_OPTIONS"} \
        "$binary" -c "$content" --dav-user "$user" --dav-pass-file "$scratch/dav-pass" \
        "$@" ${PEER_SERVER_OPTIONS:-} \
        >"$scratch/server-stdout.txt" 2>"$scratch/server-stderr.txt") &
    server_pid=$!
    for _ in $(seq 200); do
        grep -q '^Listening on http://127.0.0.1:8080' "$scratch/server-stdout.txt" && break
        if ! kill -0 "$server_pid" 2>/dev/null; then break; fi
        sleep 0.05
    done
    if ! grep -q '^Listening on http://127.0.0.1:8080' "$scratch/server-stdout.txt"; then
        echo "FAIL the server did not start; its output:"
        indent <"$scratch/server-stdout.txt"
        indent <"$scratch/server-stderr.txt"
        exit 1
    fi
}

# Stops the server of peer_start_server (its standard error stays in
# $scratch/server-stderr.txt until the next start); fails when it had
# exited before.
peer_stop_server() {
    local pid=$server_pid
    server_pid=''
    [ -n "$pid" ] || return 0
    kill "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null; return 1; }
    wait "$pid" 2>/dev/null
    return 0
}
