#!/bin/bash
# Real WebDAV clients against the real server binary: the litmus suites
# basic, copymove, http, props and locks, an rclone round trip of a tree with
# nested folders, non-ASCII and awkward names, an empty file, an empty folder
# and a 50 MB file, and rclone's listing (lsjson) of that tree: sizes and
# modification times.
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
# litmus debug log that belongs to the test is printed. Skipped tests are
# printed with litmus's reason and counted as skipped checks: the server's
# OPTIONS answer carries no "DAV" header, so litmus skips the whole locking
# part of the locks suite, and the props tests that read back what a failed
# PROPPATCH would have stored.
#
# Then the server is started again as run.sh starts it (WebDAV announced,
# locks recorded and enforced, dead properties stored) and every suite runs
# once more, listed in the expected-failures file as "SUITE:full".
#
# rclone lists collections with PROPFIND: a PROPFIND of the root that is not
# answered 207 fails a check of its own before the rclone checks run.
#
# Environment:
#   ORVI_PEERS_KEEP=1  keeps the scratch directory (logs, trees)
#   LITMUS_SUITES      the suites to run (default: "basic copymove http props
#                      locks")
#   LITMUS_FULL_SUITES the suites run once more against a server with
#                      --dav-discovery --dav-locks --dav-props (default: all
#                      five)
# Exit status: 0 when every check passed or was skipped, 1 otherwise, 2 on
# bad usage or missing tools.
set -u

here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
NETNS_FLAG=ORVI_PEERS_IN_NETNS peer_binary "$@"

litmus_dir=/usr/libexec/litmus
litmus_htdocs=/usr/share/litmus/htdocs
litmus_suites=${LITMUS_SUITES:-basic copymove http props locks}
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

peer_scratch orvi-peers

passed=0 failed=0 skipped=0
pass_check() { echo "PASS $1"; passed=$((passed + 1)); }
fail_check() { echo "FAIL $1"; failed=$((failed + 1)); }
skip_check() { echo "SKIP $1"; skipped=$((skipped + 1)); }

# --- the server ------------------------------------------------------------

content=$scratch/content
mkdir -p "$content"
peer_start_server "$content" "$scratch/home" "$user" "$pass"

# --- litmus ----------------------------------------------------------------

# Turns a suite's console output into "number<TAB>name<TAB>outcome<TAB>detail"
# lines (outcome pass, FAIL, SKIPPED or WARNING; one WARNING line per
# warning) and a last line "-<TAB><summary><TAB>seen<TAB>summary line" when
# the suite ran to its end. litmus redraws each line with carriage returns,
# puts the result of a test that warned on a continuation line of dots, and
# lets a reason in parentheses run over several lines; a test name may occur
# more than once in a suite (props runs propget after each change), so the
# number identifies the run.
parse_litmus() {
    tr '\r' '\n' <"$1" | awk '
        function emit(what, detail) { printf "%s\t%s\t%s\t%s\n", num, name, what, detail }
        # FAIL (reason) and SKIPPED (reason); the reason may go on below.
        function with_reason(kind, rest) {
            sub("^" kind " *", "", rest)
            if (rest !~ /^\(/) { emit(kind, ""); return }
            sub(/^\(/, "", rest)
            if (rest ~ /\)$/) { sub(/\)$/, "", rest); emit(kind, rest); return }
            pending = kind; held = rest
        }
        function outcome(rest) {
            if (rest ~ /^pass/) { emit("pass", ""); return }
            if (rest ~ /^FAIL/) { with_reason("FAIL", rest); return }
            if (rest ~ /^SKIPPED/) { with_reason("SKIPPED", rest); return }
            if (rest ~ /^WARNING:/) { sub(/^WARNING: */, "", rest); emit("WARNING", rest) }
        }
        function flush() { if (pending != "") { emit(pending, held); pending = "" } }
        /^ *[0-9]+\. [A-Za-z0-9_]+\.* / {
            flush()
            line = $0
            num = line; sub(/^ */, "", num); sub(/\..*$/, "", num)
            sub(/^ *[0-9]+\. /, "", line)
            name = line; sub(/\..*$/, "", name); sub(/ .*$/, "", name)
            sub(/^[A-Za-z0-9_]+\.* */, "", line)
            outcome(line)
            next
        }
        pending != "" {
            line = $0
            if (line ~ /\)$/) { sub(/\)$/, "", line); held = held (line == "" ? "" : " " line); flush(); next }
            if (line != "") held = held " " line
            next
        }
        /^ +\.+ / { line = $0; sub(/^ +\.+ */, "", line); outcome(line); next }
        /^<- summary for/ { flush(); printf "-\t<summary>\tseen\t%s\n", $0 }
        END { flush() }
    '
}

# Prints the debug log lines of test number $2 of a litmus debug log $1,
# without the library's per-header echo, hook chatter and XML parser trace
# (the bodies themselves are in the log); the last 120 lines at most.
debug_excerpt() {
    awk -v n="$2" '
        /^\*\*\*\*\*\*\* Running test [0-9]+: / { t = $4; sub(/:$/, "", t); on = (t == n); next }
        on && !/^Header Name: \[|^Running .* hooks|^Request sent; retry|^Sending request-line|^XML: / { print }
    ' "$1" | tail -n 120
}

# The reason listed for test $2 of suite $1, empty when it is not listed.
listed_reason() {
    awk -v s="$1" -v t="$2" '$1 == s && $2 == t { $1 = $2 = ""; sub(/^ +/, ""); print; exit }' \
        "$expected_failures"
}

# run_litmus_suite SUITE [LABEL]: LABEL (default SUITE) names the run in the
# expected-failures list and in the output.
run_litmus_suite() {
    local suite=$1 label=${2:-$1}
    local dir=$scratch/litmus-$label
    mkdir -p "$dir"
    # litmus writes debug.log and child.log into its working directory.
    (cd "$dir" && "$litmus_dir/$suite" --htdocs "$litmus_htdocs" "$base_url" "$user" "$pass" \
        >console.txt 2>&1)
    parse_litmus "$dir/console.txt" >"$dir/results.tsv"

    local num name outcome detail reason unexpected=0 notes=()
    while IFS=$'\t' read -r num name outcome detail; do
        case $outcome in
            WARNING) notes+=("warning in $num. $name: $detail") ;;
            SKIPPED) ;;  # summed up below
            FAIL)
                reason=$(listed_reason "$label" "$name")
                if [ -n "$reason" ]; then
                    notes+=("expected failure: $num. $name ($reason); litmus says: $detail")
                else
                    unexpected=$((unexpected + 1))
                    echo "  unexpected failure: $label/$num. $name: $detail"
                    echo "  litmus debug log for $num. $name:"
                    debug_excerpt "$dir/debug.log" "$num" | indent | indent
                fi
                ;;
        esac
    done <"$dir/results.tsv"

    # Listed failures that did not fail.
    local listed
    while read -r listed; do
        if ! awk -F'\t' -v t="$listed" '$2 == t { found = 1 } END { exit !found }' "$dir/results.tsv"; then
            notes+=("listed as an expected failure but did not run: $listed")
        elif ! awk -F'\t' -v t="$listed" '$2 == t && $3 == "FAIL" { found = 1 } END { exit !found }' \
            "$dir/results.tsv"; then
            notes+=("listed as an expected failure but did not fail: $listed (remove it from $(basename "$expected_failures") if it passes for good)")
        fi
    done < <(awk -v s="$label" '$1 == s { print $2 }' "$expected_failures")

    local note
    for note in "${notes[@]+"${notes[@]}"}"; do echo "  note: $note"; done
    local counts
    counts=$(awk -F'\t' '$3 == "pass" { p++ } $3 == "FAIL" { f++ } $3 == "SKIPPED" { s++ }
        END { printf "%d passed, %d failed, %d skipped", p, f, s }' "$dir/results.tsv")
    if ! grep -q $'^-\t<summary>' "$dir/results.tsv"; then
        echo "  the suite stopped before its summary; its output:"
        tr '\r' '\n' <"$dir/console.txt" | grep -v '^ *$' | tail -n 20 | indent
        fail_check "litmus $label ($counts, did not finish)"
    elif [ "$unexpected" -gt 0 ]; then
        fail_check "litmus $label ($counts, $unexpected not in the expected-failures list)"
    else
        pass_check "litmus $label ($counts; every failure is listed)"
    fi
    # What litmus did not try is not a pass: one skipped check per suite,
    # the tests grouped by litmus's reason.
    if awk -F'\t' '$3 == "SKIPPED" { found = 1 } END { exit !found }' "$dir/results.tsv"; then
        skip_check "litmus $label: $(skipped_summary "$dir/results.tsv")"
    fi
}

# "N test(s) not run: a, b x2 (reason); c (reason)" from a results file;
# a skipped test that is the last one litmus ran ended the suite.
skipped_summary() {
    awk -F'\t' '
        $1 != "-" { last = $1 }
        $3 == "SKIPPED" {
            n++
            r = ($4 == "" ? "litmus gives no reason" : $4)
            if (!(r in seen)) { seen[r] = ++k; reason[k] = r }
            i = seen[r]
            if (!((i, $2) in count)) names[i] = names[i] (names[i] == "" ? "" : ", ") $2
            count[i, $2]++
            skipped_last = $1
        }
        END {
            printf "%d test%s not run: ", n, (n == 1 ? "" : "s")
            for (i = 1; i <= k; i++) {
                m = split(names[i], list, ", ")
                out = ""
                for (j = 1; j <= m; j++)
                    out = out (j > 1 ? ", " : "") list[j] (count[i, list[j]] > 1 ? " x" count[i, list[j]] : "")
                printf "%s%s (%s)", (i > 1 ? "; " : ""), out, reason[i]
            }
            if (skipped_last == last) printf "; litmus ran nothing after it, so the rest of the suite did not run"
        }' "$1"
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

# "path<TAB>type<TAB>size<TAB>mtime" for every entry below $1, sorted: type
# d or f, size "-" for a folder, mtime in whole seconds since 1970 (what an
# HTTP date holds).
tree_listing() {
    (cd "$1" && find . -mindepth 1 -printf '%P\t%y\t%s\t%T@\n') |
        awk -F'\t' -v OFS='\t' '{ split($4, t, "."); print $1, $2, ($2 == "d" ? "-" : $3), t[1] }' |
        LC_ALL=C sort
}

# The same lines from `rclone lsjson -R` output in file $1 (one object per
# line). rclone escapes "&", "<" and ">" as \u00XX; any other \u escape is
# kept as it is and shows as a difference.
lsjson_listing() {
    local path type size when
    awk '
        function hexval(h,    i, v) {
            v = 0
            for (i = 1; i <= length(h); i++) v = v * 16 + index("0123456789abcdef", tolower(substr(h, i, 1))) - 1
            return v
        }
        function jstring(key,    i, rest, c, out, v) {
            i = index($0, "\"" key "\":\"")
            if (!i) return ""
            rest = substr($0, i + length(key) + 4)
            out = ""
            while (rest != "") {
                c = substr(rest, 1, 1)
                if (c == "\"") break
                if (c == "\\") {
                    c = substr(rest, 2, 1)
                    if (c == "u" && (v = hexval(substr(rest, 3, 4))) < 128) {
                        out = out sprintf("%c", v); rest = substr(rest, 7); continue
                    }
                    if (c == "u") { out = out substr(rest, 1, 6); rest = substr(rest, 7); continue }
                    out = out c; rest = substr(rest, 3); continue
                }
                out = out c; rest = substr(rest, 2)
            }
            return out
        }
        function jnumber(key,    i, rest) {
            i = index($0, "\"" key "\":")
            if (!i) return ""
            rest = substr($0, i + length(key) + 3)
            sub(/[,}].*$/, "", rest)
            return rest
        }
        /^\{/ {
            dir = index($0, "\"IsDir\":true") > 0
            printf "%s\t%s\t%s\t%s\n", jstring("Path"), (dir ? "d" : "f"), (dir ? "-" : jnumber("Size")), jstring("ModTime")
        }' "$1" |
        while IFS=$'\t' read -r path type size when; do
            printf '%s\t%s\t%s\t%s\n' "$path" "$type" "$size" "$(date -u -d "$when" +%s 2>/dev/null || echo "bad:$when")"
        done | LC_ALL=C sort
}

# Gives every entry below $1 a modification time of its own, about 15 months
# apart from 2000 on (every season, so both sides of daylight saving time),
# every other one with 0.9 s more: a listing that rounds instead of dropping
# the fraction, or that is off by hours, shows.
spread_mtimes() {
    local i=0 p frac
    while IFS= read -r -d '' p; do
        if ((i % 2)); then frac=.9; else frac=; fi
        touch -d "@$((946684800 + i * 40000003))$frac" "$p"
        i=$((i + 1))
    done < <(find "$1" -mindepth 1 -print0)
}

# Lists dav:tree with `rclone lsjson -R` into $1.json and $1.tsv (the
# lines of lsjson_listing).
rclone_listing() {
    rclone_dav lsjson -R dav:tree >"$1.json" || return 1
    lsjson_listing "$1.json" >"$1.tsv"
}

# rclone's listing of the uploaded tree ($1 the local original) against the
# content directory: every file and folder, each file's exact size, each
# entry's modification time (getlastmodified) to the second. Once as
# uploaded, once after giving every stored entry a different time.
rclone_lsjson_check() {
    local up=$1 stored=$content/tree ok=1 listing
    for listing in "$scratch/lsjson-uploaded" "$scratch/lsjson-spread"; do
        if [ "$listing" = "$scratch/lsjson-spread" ]; then spread_mtimes "$stored"; fi
        if ! rclone_listing "$listing"; then
            echo "  rclone lsjson failed"
            ok=0
            break
        fi
        if ! diff <(tree_listing "$stored") "$listing.tsv" >"$listing.diff"; then
            echo "  rclone lsjson -R dav:tree does not match the content directory" \
                "(< stored, > listed: path, type, size, mtime):"
            indent <"$listing.diff" | head -n 20
            ok=0
            break
        fi
    done
    # With vendor "other" rclone sends no modification time, and the server
    # cannot set one: the stored files carry the time of the upload.
    if [ "$ok" = 1 ] && ! diff -q <(tree_listing "$up") "$scratch/lsjson-uploaded.tsv" >/dev/null; then
        echo "  note: the upload did not keep the local modification times (rclone sends none to" \
            "a WebDAV server of vendor \"other\"); listed times are compared with the stored files'"
    fi
    if [ "$ok" = 1 ]; then
        pass_check "rclone lsjson -R: $(awk -F'\t' '$2 == "f" { f++ } $2 == "d" { d++ } END { printf "%d files, %d folders", f, d }' \
            "$scratch/lsjson-spread.tsv"), exact sizes, modification times to the second as stored"
    else
        echo "  rclone log (last 20 lines):"
        tail -n 20 "$scratch/rclone.log" | indent | indent
        fail_check "rclone lsjson -R"
    fi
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
    fi
    # The listing is a check of its own; the round trip goes on either way.
    if [ "$ok" = 1 ]; then
        rclone_lsjson_check "$up"
    else
        skip_check "rclone lsjson -R: the upload failed, nothing to list"
    fi
    if [ "$ok" = 0 ]; then
        :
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

echo "== rclone round trip and listing through $base_url"
propfind_status=$(curl -s -o /dev/null -w '%{http_code}' -u "$user:$pass" -X PROPFIND -H 'Depth: 1' \
    "$base_url")
if [ "$propfind_status" = 207 ]; then
    pass_check "PROPFIND Depth: 1 of $base_url answers 207, as rclone needs to list collections"
else
    fail_check "PROPFIND Depth: 1 of $base_url answers $propfind_status, not 207: rclone cannot list collections"
fi
rclone_round_trip

# --- litmus with locks recorded and enforced -------------------------------

# As run.sh starts it: WebDAV announced, locks held, dead properties kept.
# The runs are named SUITE:full in the expected-failures list.
full_suites=${LITMUS_FULL_SUITES:-basic copymove http props locks}
full_options=(--dav-discovery --dav-locks --dav-props)
echo "== litmus ($full_suites) with ${full_options[*]}"
if [ -n "$full_suites" ]; then
    if ! peer_stop_server; then
        echo "FAIL the server exited during the run; its standard error:"
        indent <"$scratch/server-stderr.txt"
        failed=$((failed + 1))
    fi
    rm -rf "$content" && mkdir -p "$content"
    peer_start_server "$content" "$scratch/home" "$user" "$pass" "${full_options[@]}"
    for suite in $full_suites; do
        run_litmus_suite "$suite" "$suite:full"
    done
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
