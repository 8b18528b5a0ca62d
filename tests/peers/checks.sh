# Step bookkeeping for the peer scripts that work on files through a
# client's mount (davfs2_test.sh, gio_test.sh). Source it after common.sh and
# after peer_scratch; each script defines `show_client_log` (what the client
# said lately, printed under a failed step). Outcomes are kept in
# $scratch/outcomes.txt, so steps run in a child process (a D-Bus session)
# count as well.
#
#   step NAME COMMAND...   runs COMMAND with its output in $scratch/step.txt;
#                          PASS when it succeeds, else FAIL with that output,
#                          the client's log and the server's standard error
#   skip_step NAME REASON
#   wait_for SECONDS COMMAND...  retries COMMAND every 0.1 s until it
#                          succeeds (a client may write back after close)
#   same_file A B / no_entry PATH / dir_entries DIR: small checks for steps
#   step_summary LABEL     prints the counts; fails when a step failed

[ -e "$scratch/outcomes.txt" ] || : >"$scratch/outcomes.txt"

step() {
    local name=$1
    shift
    if "$@" >"$scratch/step.txt" 2>&1; then
        echo "PASS $name"
        echo PASS >>"$scratch/outcomes.txt"
        return 0
    fi
    echo "FAIL $name"
    echo FAIL >>"$scratch/outcomes.txt"
    if [ -s "$scratch/step.txt" ]; then
        echo "  what the step printed:"
        tail -n 30 "$scratch/step.txt" | indent
    fi
    show_client_log
    if [ -s "$scratch/server-stderr.txt" ]; then
        echo "  server standard error (last 20 lines):"
        tail -n 20 "$scratch/server-stderr.txt" | indent
    fi
    return 1
}

skip_step() {
    echo "SKIP $1: $2"
    echo SKIP >>"$scratch/outcomes.txt"
}

wait_for() {
    local tries=$(($1 * 10))
    shift
    while ! "$@" >/dev/null 2>&1; do
        tries=$((tries - 1))
        if [ "$tries" -le 0 ]; then
            "$@"  # once more, so its complaint is in the step's output
            return 1
        fi
        sleep 0.1
    done
}

# A and B have the same bytes; else prints both.
same_file() {
    cmp -s -- "$1" "$2" && return 0
    echo "'$1' and '$2' differ"
    for f in "$1" "$2"; do
        if [ -f "$f" ]; then
            echo "$f:"; head -c 200 -- "$f" | od -An -c | head -n 4
        else
            echo "$f: missing"
        fi
    done
    return 1
}

no_entry() {
    [ ! -e "$1" ] && [ ! -L "$1" ] && return 0
    echo "'$1' still exists"
    return 1
}

# The names in DIR, one a line, sorted bytewise; "lost+found" (davfs2's own)
# left out.
dir_entries() {
    (cd "$1" && LC_ALL=C ls -A1 | grep -vx 'lost+found')
}

step_summary() {
    if [ -n "$server_pid" ] && ! kill -0 "$server_pid" 2>/dev/null; then
        echo "FAIL the server exited during the run; its standard error:"
        indent <"$scratch/server-stderr.txt"
        echo FAIL >>"$scratch/outcomes.txt"
        server_pid=''
    fi
    local passed failed skipped
    passed=$(grep -c '^PASS' "$scratch/outcomes.txt")
    failed=$(grep -c '^FAIL' "$scratch/outcomes.txt")
    skipped=$(grep -c '^SKIP' "$scratch/outcomes.txt")
    echo "$1: $passed passed, $failed failed, $skipped skipped"
    [ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
}
