#!/bin/bash
# A scripted cadaver session against the real server binary: list a
# collection, show a file's properties, lock and unlock a file, upload a
# small file and download it again.
#
#   tests/peers/cadaver_test.sh [SERVER_BINARY]     (default: $ORVI_BINARY)
#
# Re-runs itself in a private network namespace (scripts/in-netns.sh), where
# the server's fixed address 127.0.0.1:8080 is free, and starts the server
# there with a fresh content directory and one account. cadaver takes the
# credentials from a .netrc in a scratch HOME and its commands from standard
# input; it exits 0 whatever happened, so each step is judged by what it
# printed.
#
# Environment:
#   ORVI_PEERS_KEEP=1  keeps the scratch directory (session logs, trees)
# Exit status: 0 when every step passed, 1 otherwise, 2 on bad usage or a
# missing cadaver.
set -u

here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
NETNS_FLAG=ORVI_CADAVER_IN_NETNS peer_binary "$@"

if ! command -v cadaver >/dev/null; then
    echo "missing cadaver (scripts/install-deps.sh installs it)" >&2
    exit 2
fi

user=cadaver
# The .netrc format splits at white space, so the password has none.
pass='open-sesame:42'
base_url=http://127.0.0.1:8080/dav/

peer_scratch orvi-cadaver

passed=0 failed=0

# --- the server ------------------------------------------------------------

content=$scratch/content
mkdir -p "$content/folder" "$scratch/home" "$scratch/work"
printf 'first\n' >"$content/folder/one.txt"
printf 'second file\n' >"$content/folder/two.txt"
printf 'twelve bytes' >"$content/file.txt"
# As run.sh starts it: announcing WebDAV class 2 makes cadaver lock a file
# around an edit.
peer_start_server "$content" "$scratch/server-home" "$user" "$pass" --dav-discovery

# --- cadaver ----------------------------------------------------------------

printf 'machine 127.0.0.1\nlogin %s\npassword %s\n' "$user" "$pass" >"$scratch/home/.netrc"
chmod 600 "$scratch/home/.netrc"

# step NAME COMMANDS EXPECTED...: one cadaver session running COMMANDS (one
# per line); it passes when every EXPECTED text appears in its output and no
# line reports a failure or asks for credentials.
step() {
    local name=$1 commands=$2 log=$scratch/session-$((passed + failed + 1)).txt
    shift 2
    printf '%s\nquit\n' "$commands" |
        (cd "$scratch/work" && env HOME="$scratch/home" LC_ALL=C timeout 30 \
            cadaver -t "$base_url" >"$log" 2>&1)
    local problems=()
    local text
    for text in "$@"; do
        grep -qF -- "$text" "$log" || problems+=("missing: $text")
    done
    if grep -qE "failed|Authentication required|not WebDAV-enabled|Could not" "$log"; then
        problems+=("cadaver reported an error")
    fi
    if [ ${#problems[@]} -eq 0 ]; then
        echo "PASS $name"
        passed=$((passed + 1))
    else
        echo "FAIL $name"
        printf '  %s\n' "${problems[@]}"
        echo "  cadaver session:"
        indent <"$log" | indent
        failed=$((failed + 1))
    fi
}

echo "== cadaver against $base_url"

step "ls lists a folder's files" 'ls folder/' \
    "Listing collection \`/dav/folder/': succeeded." one.txt two.txt

step "propget shows a file's properties" 'propget file.txt' \
    "DAV: getcontentlength = 12" "DAV: getcontenttype = text/plain" "DAV: getetag = " \
    "DAV: getlastmodified = " "DAV: supportedlock = "

# While it holds the lock, cadaver sends the token in an If header with
# each change of the file.
printf 'new contents\n' >"$scratch/work/over.txt"
step "lock, write over the locked file, unlock" \
    $'lock file.txt\nput over.txt file.txt\nunlock file.txt' \
    "Locking \`file.txt': succeeded." "Uploading over.txt to \`/dav/file.txt':" \
    "Unlocking \`file.txt': succeeded."
if ! cmp -s "$scratch/work/over.txt" "$content/file.txt"; then
    echo "FAIL the locked file was not written over"
    failed=$((failed + 1))
fi

printf 'up and down\n' >"$scratch/work/up.txt"
step "put and get a small file" $'put up.txt stored.txt\nget stored.txt down.txt' \
    "Uploading up.txt to \`/dav/stored.txt':" "Downloading \`/dav/stored.txt' to down.txt:"
if ! cmp -s "$scratch/work/up.txt" "$content/stored.txt"; then
    echo "FAIL the uploaded file differs from the one stored on the server"
    failed=$((failed + 1))
elif ! cmp -s "$scratch/work/up.txt" "$scratch/work/down.txt"; then
    echo "FAIL the downloaded file differs from the uploaded one"
    failed=$((failed + 1))
fi

# edit: the lock, the editor on a downloaded copy, the upload, the unlock.
printf 'to be edited\n' >"$content/edit.txt"
# cadaver uploads only when the copy's modification time moved on, which
# within the same second it does not: the editor sets it ahead.
printf '#!/bin/sh\nsed -i s/to.be/was/ "$1" && touch -d "@$(($(date +%%s) + 5))" "$1"\n' \
    >"$scratch/editor"
chmod +x "$scratch/editor"
EDITOR=$scratch/editor VISUAL=$scratch/editor step "edit locks, uploads and unlocks" \
    'edit edit.txt' \
    "Locking \`edit.txt': succeeded." "Uploading changes to \`/dav/edit.txt'" \
    "Unlocking \`edit.txt': succeeded."
if [ "$(cat "$content/edit.txt")" != "was edited" ]; then
    echo "FAIL the edited file was not stored: $(cat "$content/edit.txt")"
    failed=$((failed + 1))
fi

# --- the end ----------------------------------------------------------------

if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "FAIL the server exited during the run; its standard error:"
    indent <"$scratch/server-stderr.txt"
    failed=$((failed + 1))
    server_pid=''
fi
echo "cadaver: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
