# Helpers shared by the benchmark scripts (bash; sourced, not run).
#
# The sourcing script sets $here (the bench/ directory) and sources this file
# before anything else; it then has:
#   repo         the repository root
#   build        the Release build directory, $BENCH_BUILD_DIR or
#                build-bench/ (all scripts share it)
#   server_port  where the server listens (8080), nginx_port (8081),
#   apache_port  (8082): the scripts run in a network namespace of their own
# and sets, before start_server / start_nginx:
#   scratch  its scratch directory (make_scratch; run/ and home/ below it)
#   binary   the server executable
#
# BENCH_BINARY=path makes the scripts that end in run_in_netns measure that
# binary instead of building one, so two builds can be compared.

repo=$(cd "$here/.." && pwd)
build=${BENCH_BUILD_DIR:-$repo/build-bench}
server_port=8080
nginx_port=8081
apache_port=8082
big=editor-component.bundle.js

# Builds the Release server in $build. Every benchmark script builds it the
# same way, so switching between them never re-embeds or reconfigures.
build_release() {
    mkdir -p "$build"
    # Empty: the bundle the build makes from static/src; a path embeds that
    # file instead.
    local bundle=${BENCH_BUNDLE_JS:-}
    # Empty: the front end is built from static/ (npm ci there); a path takes
    # the generated front-end files of another build, leaving static/ alone.
    local frontend=${BENCH_FRONTEND_PREBUILT:-}
    # Always passed: the cache would otherwise keep an earlier choice.
    # Quiet unless it fails: ninja reports errors on standard output.
    # BENCH_BUILD_JOBS: parallel compile jobs (default 4, a shared machine).
    if ! cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVI_BUILD_TESTS=OFF \
        -DORVI_BUNDLE_JS="$bundle" -DORVI_FRONTEND_PREBUILT="$frontend" >"$build/bench-build.log" 2>&1 ||
        ! ninja -C "$build" -j "${BENCH_BUILD_JOBS:-4}" orvi_editor_admin >>"$build/bench-build.log" 2>&1; then
        tail -n 40 "$build/bench-build.log" >&2
        echo "the Release build failed; full log: $build/bench-build.log" >&2
        exit 1
    fi
}

# The WebDAV load driver (dav_load.cpp): plain sockets, one thread per
# client.
build_driver() {
    mkdir -p "$build"
    if [ ! -x "$build/dav_load" ] || [ "$here/dav_load.cpp" -nt "$build/dav_load" ]; then
        g++ -std=c++20 -O2 -Wall -Wextra -pthread -o "$build/dav_load" "$here/dav_load.cpp"
    fi
}

# Connection attempts this network namespace dropped because a listen queue
# was full; each costs its client a SYN retransmission (1 s).
listen_drops() {
    awk '/^TcpExt:/ {
        if (!seen) { for (i = 1; i <= NF; i++) name[i] = $i; seen = 1; next }
        for (i = 1; i <= NF; i++) if (name[i] == "ListenDrops") print $i
    }' /proc/net/netstat
}

now_us() { echo "${EPOCHREALTIME/./}"; }

# Starts the server with the given options (working directory $scratch/run,
# HOME $scratch/home, nothing else in its environment but sanitizer options),
# waits for its "Listening on" line and sets server_pid and startup_ms.
start_server() {
    local fifo=$scratch/stdout.fifo line t0
    rm -f "$fifo"
    mkfifo "$fifo"
    exec 3<>"$fifo"  # read-write: opening does not wait for the writer
    t0=$(now_us)
    (cd "$scratch/run" && exec env -i HOME="$scratch/home" ${ASAN_OPTIONS:+"ASAN_OPTIONS=$ASAN_OPTIONS"} \
        ${UBSAN_OPTIONS:+"UBSAN_OPTIONS=$UBSAN_OPTIONS"} "$binary" "$@" \
        >"$fifo" 2>"$scratch/server-stderr.txt") &
    server_pid=$!
    while :; do
        if ! read -r -t 10 line <&3; then
            echo "server did not start; stderr:" >&2
            cat "$scratch/server-stderr.txt" >&2
            exit 1
        fi
        case $line in "Listening on "*) break ;; esac
    done
    startup_ms=$(awk -v us=$(($(now_us) - t0)) 'BEGIN { printf "%.1f", us / 1000 }')
}

stop_server() {
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=''
    exec 3<&-
}

# Starts nginx with the filled-in config $1 and waits until URL $2 accepts
# connections (any status will do); sets nginx_pid.
start_nginx() {
    /usr/sbin/nginx -p "$scratch" -e "$scratch/nginx-error.log" -c "$1" &
    nginx_pid=$!
    for _ in $(seq 100); do
        curl -s -o /dev/null "$2" && return 0
        sleep 0.05
    done
    echo "nginx did not start; error log:" >&2
    cat "$scratch/nginx-error.log" >&2
    exit 1
}

stop_nginx() {
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
    nginx_pid=''
}

peak_rss_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status"; }

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# Installs those of the Debian packages named that are missing (apt-get,
# through sudo when not root).
install_missing() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ "${#missing[@]}" -eq 0 ] && return 0
    local sudo=''
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    echo "installing ${missing[*]}" >&2
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

cpu_line() {
    printf '%s, %s CPUs' "$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)" "$(nproc)"
}

# Starts Apache httpd in the foreground with the filled-in config $1 and
# waits until URL $2 accepts connections (any status will do); sets
# apache_pid (the parent; it stops its children when it gets SIGTERM).
start_apache() {
    /usr/sbin/apache2 -f "$1" -DFOREGROUND &
    apache_pid=$!
    for _ in $(seq 100); do
        curl -s -o /dev/null "$2" && return 0
        sleep 0.05
    done
    echo "Apache did not start; error log:" >&2
    cat "$(dirname "$1")/error.log" >&2 2>/dev/null || true
    exit 1
}

stop_apache() {
    kill "$apache_pid" 2>/dev/null || true
    wait "$apache_pid" 2>/dev/null || true
    apache_pid=''
}

# CPU time of process $1 and its children (all threads, user and system;
# the children still running) in clock ticks.
cpu_ticks_tree() {
    local total=0 pid
    for pid in "$1" $(pgrep -P "$1" || true); do
        total=$((total + $(awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null || echo 0)))
    done
    echo "$total"
}

# Waits (up to 30 s) until process $1 and its children use no more CPU:
# a server may still be writing answers nobody reads after wrk has closed
# its connections, and the next server should not share the machine with
# that.
wait_idle() {
    local before after
    before=$(cpu_ticks_tree "$1")
    for _ in $(seq 150); do
        sleep 0.2
        after=$(cpu_ticks_tree "$1")
        [ "$after" = "$before" ] && return 0
        before=$after
    done
}

# The last step of a benchmark script, given the script's own arguments
# after the names of its build steps and "--". Run as `$0 --inside BINARY`,
# it runs the script's inside(); otherwise it runs the build steps and runs
# the script again that way, in a private network namespace: the fixed ports
# are free and nothing else competes for loopback. With BENCH_BINARY set,
# build_release is skipped and that binary is the one measured.
run_in_netns() {
    local steps=()
    while [ "$1" != -- ]; do
        steps+=("$1")
        shift
    done
    shift
    if [ "${1:-}" = "--inside" ]; then
        inside "$2"
    else
        local step target=$build/orvi_editor_admin
        if [ -n "${BENCH_BINARY:-}" ]; then
            [ -x "$BENCH_BINARY" ] || { echo "BENCH_BINARY=$BENCH_BINARY is not an executable" >&2; exit 1; }
            target=$(realpath "$BENCH_BINARY")
        fi
        for step in "${steps[@]}"; do
            [ "$step" = build_release ] && [ -n "${BENCH_BINARY:-}" ] && continue
            "$step"
        done
        exec "$repo/scripts/in-netns.sh" "$0" --inside "$target"
    fi
}

# What the exit trap stops and removes besides the servers and $scratch: the
# names of further variables holding process ids, and further directories.
exit_pid_names=''
exit_dirs=()

# The exit trap make_scratch sets: stops every process named, waits for
# them, and removes the scratch directories.
clean_up() {
    local name pids=()
    for name in server_pid nginx_pid apache_pid $exit_pid_names; do
        [ -n "${!name:-}" ] && pids+=("${!name}")
    done
    if [ "${#pids[@]}" -gt 0 ]; then
        kill "${pids[@]}" 2>/dev/null || true
        wait "${pids[@]}" 2>/dev/null || true
    fi
    rm -rf "${scratch:-}" "${exit_dirs[@]}"
}

# A scratch directory below $1, named $2-XXXXXX, holding run/, home/, orvi/,
# nginx/body/, src/ and content/; on exit clean_up runs. $3 names the
# variable that moves it, for the note when it is on tmpfs (which would say
# nothing about a disk). Sets scratch, scratch_base ($1) and scratch_fs (its
# file system type).
make_scratch() {
    scratch_base=$1
    mkdir -p "$1"
    scratch=$(mktemp -d "$1/$2-XXXXXX")
    server_pid='' nginx_pid='' apache_pid=''
    trap clean_up EXIT
    mkdir -p "$scratch/run" "$scratch/home" "$scratch/orvi" "$scratch/nginx/body" "$scratch/src" \
        "$scratch/content"
    scratch_fs=$(stat -f -c %T "$scratch")
    if [ "$scratch_fs" = tmpfs ]; then
        echo "note: $scratch is on tmpfs; set $3 to a disk" >&2
    fi
}
