#!/bin/bash
# Real WebDAV clients against the real server binary: the litmus suites
# basic, copymove and http, and an rclone round trip of a tree with nested
# folders, non-ASCII and awkward names, an empty file, an empty folder and a
# 50 MB file.
#
#   tests/peers/run_peers.sh [SERVER_BINARY]     (default: $ORVI_BINARY)
#
# Re-runs itself in a private network namespace (scripts/in-netns.sh), where
# the server's fixed address 127.0.0.1:8080 is free, and starts the server
# there with a fresh content directory and the account "litmus" (password
# from a file).
#
# litmus: every failing test must be listed in litmus-expected-failures.txt
# beside this script ("suite test-name reason" per line); a listed test that
# passes is reported as a note. For each unexpected failure the part of the
# litmus debug log that belongs to the test is printed.
#
# rclone needs PROPFIND to list collections. While the server answers
# PROPFIND with 501 the rclone check is skipped with a message
# (RCLONE_NEEDS_PROPFIND=1, the default); RCLONE_NEEDS_PROPFIND=0 runs it
# regardless.
#
# Environment:
#   ORVI_PEERS_KEEP=1  keeps the scratch directory (logs, trees)
#   LITMUS_SUITES      the suites to run (default: "basic copymove http";
#                      props and locks are the others)
# Exit status: 0 when every check passed or was skipped, 1 otherwise, 2 on
# bad usage or missing tools.
set -u

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
binary=${1:-${ORVI_BINARY:-}}
if [ -z "$binary" ] || [ ! -x "$binary" ]; then
    echo "usage: $0 SERVER_BINARY (or ORVI_BINARY=...): '$binary' is not an executable" >&2
    exit 2
fi
binary=$(realpath "$binary")

if [ "${ORVI_PEERS_IN_NETNS:-}" != 1 ]; then
    export ORVI_PEERS_IN_NETNS=1
    exec "$repo/scripts/in-netns.sh" "$0" "$binary"
fi

: "${RCLONE_NEEDS_PROPFIND:=1}"
litmus_dir=/usr/libexec/litmus
litmus_htdocs=/usr/share/litmus/htdocs
litmus_suites=${LITMUS_SUITES:-basic copymove http}
expected_failures=$here/litmus-expected-failures.txt
user=litmus
# A colon and a space: only the first colon separates user and password.
pass='open sesame:42'
base_url=http://127.0.0.1:8080/dav/

for tool in "$litmus_dir/basic" rclone curl sha256sum; do
    if ! command -v "$tool" >/dev/null; then
        echo "missing $tool (scripts/install-deps.sh installs it)" >&2
        exit 2
    fi
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvi-peers-XXXXXX")
server_pid=''
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    if [ "${ORVI_PEERS_KEEP:-}" = 1 ]; then
        echo "scratch directory kept: $scratch"
    else
        rm -rf "$scratch"
    fi
}
trap cleanup EXIT

passed=0 failed=0 skipped=0
pass_check() { echo "PASS $1"; passed=$((passed + 1)); }
fail_check() { echo "FAIL $1"; failed=$((failed + 1)); }
skip_check() { echo "SKIP $1"; skipped=$((skipped + 1)); }
indent() { sed 's/^/    /'; }

# --- the server ------------------------------------------------------------

content=$scratch/content
mkdir -p "$content" "$scratch/home" "$scratch/run"
printf '%s\n' "$pass" >"$scratch/dav-pass"
# Nothing of this environment reaches the server but the sanitizer settings
# of a sanitizer build.
(cd "$scratch/run" && exec env -i HOME="$scratch/home" \
    ${ASAN_OPTIONS+ASAN_OPTIONS="$ASAN_OPTIONS"} ${UBSAN_OPTIONS+UBSAN_OPTIONS="$UBSAN_OPTIONS"} \
    "$binary" -c "$content" \
    --dav-user "$user" --dav-pass-file "$scratch/dav-pass" \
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

# --- litmus ----------------------------------------------------------------

# Turns a suite's console output into "name<TAB>outcome<TAB>detail" lines
# (outcome pass, FAIL, SKIPPED or WARNING; one WARNING line per warning) and
# a last line "<summary><TAB>seen" when the suite ran to its end. litmus
# redraws each line with carriage returns and puts the result of a test that
# warned on a continuation line of dots.
parse_litmus() {
    tr '\r' '\n' <"$1" | awk '
        function outcome(rest) {
            if (rest ~ /^pass/) { printf "%s\tpass\t%s\n", name, rest; return }
            if (rest ~ /^FAIL/) {
                sub(/^FAIL \(?/, "", rest); sub(/\)$/, "", rest)
                printf "%s\tFAIL\t%s\n", name, rest; return
            }
            if (rest ~ /^SKIPPED/) { printf "%s\tSKIPPED\t%s\n", name, rest; return }
            if (rest ~ /^WARNING:/) { sub(/^WARNING: */, "", rest); printf "%s\tWARNING\t%s\n", name, rest }
        }
        /^ *[0-9]+\. [A-Za-z0-9_]+\.* / {
            line = $0
            sub(/^ *[0-9]+\. /, "", line)
            name = line; sub(/\..*$/, "", name); sub(/ .*$/, "", name)
            sub(/^[A-Za-z0-9_]+\.* */, "", line)
            outcome(line)
            next
        }
        /^ +\.+ / { line = $0; sub(/^ +\.+ */, "", line); outcome(line); next }
        /^<- summary for/ { print "<summary>\tseen\t" $0 }
    '
}

# Prints the debug log lines of test $2 of a litmus debug log $1, without the
# library's per-header echo and hook chatter; the last 120 lines at most.
debug_excerpt() {
    awk -v t="$2" '
        /^\*\*\*\*\*\*\* Running test [0-9]+: / { on = ($5 == t) ; next }
        on && !/^Header Name: \[|^Running .* hooks|^Request sent; retry|^Sending request-line/ { print }
    ' "$1" | tail -n 120
}

run_litmus_suite() {
    local suite=$1 dir=$scratch/litmus-$suite
    mkdir -p "$dir"
    # litmus writes debug.log and child.log into its working directory.
    (cd "$dir" && "$litmus_dir/$suite" --htdocs "$litmus_htdocs" "$base_url" "$user" "$pass" \
        >console.txt 2>&1)
    parse_litmus "$dir/console.txt" >"$dir/results.tsv"

    local name outcome detail reason unexpected=0 notes=()
    while IFS=$'\t' read -r name outcome detail; do
        case $outcome in
            WARNING) notes+=("warning in $name: $detail") ;;
            SKIPPED) notes+=("skipped: $name") ;;
            FAIL)
                reason=$(awk -v s="$suite" -v t="$name" '$1 == s && $2 == t { $1 = $2 = ""; sub(/^ +/, ""); print; exit }' \
                    "$expected_failures")
                if [ -n "$reason" ]; then
                    notes+=("expected failure: $name ($reason); litmus says: $detail")
                else
                    unexpected=$((unexpected + 1))
                    echo "  unexpected failure: $suite/$name: $detail"
                    echo "  litmus debug log for $name:"
                    debug_excerpt "$dir/debug.log" "$name" | indent | indent
                fi
                ;;
        esac
    done <"$dir/results.tsv"

    # Listed failures that did not fail.
    local listed
    while read -r listed; do
        if grep -q "^$listed"$'\t'pass "$dir/results.tsv"; then
            notes+=("listed as an expected failure but passed: $listed (remove it from $(basename "$expected_failures"))")
        elif ! grep -q "^$listed"$'\t' "$dir/results.tsv"; then
            notes+=("listed as an expected failure but did not run: $listed")
        fi
    done < <(awk -v s="$suite" '$1 == s { print $2 }' "$expected_failures")

    local note
    for note in "${notes[@]+"${notes[@]}"}"; do echo "  note: $note"; done
    local counts
    counts=$(awk -F'\t' '$2 == "pass" { p++ } $2 == "FAIL" { f++ } END { printf "%d passed, %d failed", p, f }' \
        "$dir/results.tsv")
    if ! grep -q '^<summary>' "$dir/results.tsv"; then
        echo "  the suite stopped before its summary; its output:"
        tr '\r' '\n' <"$dir/console.txt" | grep -v '^ *$' | tail -n 20 | indent
        fail_check "litmus $suite ($counts, did not finish)"
    elif [ "$unexpected" -gt 0 ]; then
        fail_check "litmus $suite ($counts, $unexpected not in the expected-failures list)"
    else
        pass_check "litmus $suite ($counts)"
    fi
}

echo "== litmus ($litmus_suites) against $base_url"
for suite in $litmus_suites; do
    run_litmus_suite "$suite"
done

# --- rclone ----------------------------------------------------------------

# The tree that goes up and comes back down.
make_tree() {
    local t=$1
    mkdir -p "$t/a/b/c" "$t/Grüße" "$t/spaces in name" "$t/empty folder" "$t/big"
    printf 'deep\n' >"$t/a/b/c/deep.txt"
    printf 'top\n' >"$t/a/top.txt"
    printf 'Grüße, naïve café\n' >"$t/Grüße/naïve file.txt"
    printf 'Ωμέγα 東京\n' >"$t/Grüße/Ωμέγα 東京.md"
    printf 'x y\n' >"$t/spaces in name/x y.txt"
    printf 'odd\n' >"$t/spaces in name/100% sure #1 & a+b=c;d@e (1).txt"
    : >"$t/empty.txt"
    head -c $((50 * 1000 * 1000)) /dev/urandom >"$t/big/random-50M.bin"
}

# sha256 of every file below $1, by relative path.
tree_sums() { (cd "$1" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum); }

# Runs rclone with the "dav" remote; its log goes to $scratch/rclone.log.
rclone_dav() {
    env HOME="$scratch/rclone-home" RCLONE_CONFIG="$scratch/rclone.conf" \
        RCLONE_CONFIG_DAV_TYPE=webdav RCLONE_CONFIG_DAV_URL="$base_url" \
        RCLONE_CONFIG_DAV_VENDOR=other RCLONE_CONFIG_DAV_USER="$user" \
        RCLONE_CONFIG_DAV_PASS="$rclone_pass" \
        rclone --retries 1 --low-level-retries 1 --stats 0 --log-file "$scratch/rclone.log" -v "$@"
}

rclone_round_trip() {
    local up=$scratch/rclone-up down=$scratch/rclone-down ok=1
    mkdir -p "$scratch/rclone-home" "$down"
    : >"$scratch/rclone.conf"
    rclone_pass=$(rclone obscure "$pass")
    make_tree "$up"

    if ! rclone_dav copy --create-empty-src-dirs "$up" dav:tree; then
        echo "  rclone copy up failed"
        ok=0
    elif ! diff -r "$up" "$content/tree" >"$scratch/diff-stored.txt" 2>&1; then
        echo "  the server's content directory differs from what was uploaded:"
        indent <"$scratch/diff-stored.txt" | head -n 20
        ok=0
    elif ! rclone_dav copy --create-empty-src-dirs dav:tree "$down"; then
        echo "  rclone copy down failed"
        ok=0
    elif ! diff -r "$up" "$down" >"$scratch/diff-down.txt" 2>&1; then
        echo "  the downloaded tree differs from the uploaded one:"
        indent <"$scratch/diff-down.txt" | head -n 20
        ok=0
    elif ! diff <(tree_sums "$up") <(tree_sums "$down") >"$scratch/diff-sums.txt"; then
        echo "  sha256 lists differ:"
        indent <"$scratch/diff-sums.txt" | head -n 20
        ok=0
    elif ! rclone_dav purge dav:tree; then
        echo "  rclone purge failed"
        ok=0
    elif [ -e "$content/tree" ]; then
        echo "  rclone purge left $content/tree behind"
        ok=0
    fi
    if [ "$ok" = 1 ]; then
        pass_check "rclone copy up, copy down, identical trees ($(tree_sums "$up" | wc -l) files), purge"
    else
        echo "  rclone log (last 40 lines):"
        tail -n 40 "$scratch/rclone.log" | indent | indent
        fail_check "rclone round trip"
    fi
}

echo "== rclone round trip through $base_url"
propfind_status=$(curl -s -o /dev/null -w '%{http_code}' -u "$user:$pass" -X PROPFIND -H 'Depth: 1' \
    "$base_url")
if [ "$RCLONE_NEEDS_PROPFIND" = 1 ] && [ "$propfind_status" = 501 ]; then
    skip_check "rclone: the server answers PROPFIND with 501, and rclone lists collections with it (RCLONE_NEEDS_PROPFIND=1; this check runs by itself once PROPFIND is served)"
else
    rclone_round_trip
fi

# --- the end ----------------------------------------------------------------

if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "FAIL the server exited during the run; its standard error:"
    indent <"$scratch/server-stderr.txt"
    failed=$((failed + 1))
    server_pid=''
fi
echo "peers: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
