#!/bin/bash
# sitecopy against the real server binary: publish a local tree (folders, a
# name with spaces and non-ASCII letters, a 3 MiB file), update it (a file
# changed, one added, one deleted, a folder removed), then fetch the list
# of files into a fresh site and synchronise it back into an empty local
# folder. After each operation the tree on the server's disk (or the local
# copy) is compared with the tree it was made from.
#
# sitecopy sends credentials for a path only once that path was challenged:
# each upload to a new name (the 3 MiB one too) is answered 401 first and
# sent again on the same connection, so this also checks that a refused body
# is read through and the connection stays usable.
#
#   tests/peers/sitecopy_test.sh [SERVER_BINARY]     (default: $ORVI_BINARY)
#
# Re-runs itself in a private network namespace (scripts/in-netns.sh).
#
# Environment:
#   ORVI_PEERS_KEEP=1  keeps the scratch directory (logs, trees)
# Exit status: 0 when every step passed, 1 otherwise, 2 on bad usage or a
# missing sitecopy.
set -u

here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
NETNS_FLAG=ORVI_SITECOPY_IN_NETNS peer_binary "$@"

if ! command -v sitecopy >/dev/null; then
    echo "missing sitecopy (scripts/install-deps.sh installs it)" >&2
    exit 2
fi

user=sitecopy
pass='open-sesame:42'

peer_scratch orvi-sitecopy
. "$here/checks.sh"
client_log=''
show_client_log() {
    [ -n "$client_log" ] && [ -s "$client_log" ] || return 0
    echo "  sitecopy's HTTP log (last 40 lines, Authorization left out):"
    grep -a -v -i -e 'authorization:' -e '^Header Name:' "$client_log" | tail -n 40 | indent
}

content=$scratch/content
local_site=$scratch/local
fetched=$scratch/fetched
home=$scratch/home
mkdir -p "$content" "$local_site/docs/deep" "$local_site/Grüße aus Köln" "$local_site/old" \
    "$fetched" "$home/.sitecopy"
chmod 700 "$home/.sitecopy"
printf 'home page\n' >"$local_site/index.html"
printf 'one\n' >"$local_site/docs/one.txt"
printf 'deep\n' >"$local_site/docs/deep/two.txt"
printf 'hallo\n' >"$local_site/Grüße aus Köln/brief.txt"
printf 'gone soon\n' >"$local_site/old/stale.txt"
head -c $((3 * 1024 * 1024)) /dev/urandom >"$local_site/docs/big.bin"

# site NAME LOCAL_DIR: one site of the rcfile, the server's root as its own.
site() {
    printf 'site %s\n  server 127.0.0.1\n  port 8080\n  protocol webdav\n' "$1"
    printf '  username %s\n  password %s\n  remote /dav/\n  local %s\n' "$user" "$pass" "$2"
}
{ site published "$local_site"; site copy "$fetched"; } >"$home/.sitecopyrc"
chmod 600 "$home/.sitecopyrc"

# sitecopy refuses a server whose OPTIONS answer names no DAV class.
peer_start_server "$content" "$scratch/server-home" "$user" "$pass" --dav-discovery

# sitecopy MODE SITE: one run with this scratch HOME, its HTTP log in
# sitecopy-MODE.log; it exits non-zero when any file failed.
run_sitecopy() {
    client_log=$scratch/sitecopy$1.log
    env HOME="$home" LC_ALL=C.UTF-8 timeout 120 sitecopy --debug=http \
        --logfile="$client_log" "$@"
}

# Same names and the same bytes in both trees.
same_tree() {
    diff -r -- "$1" "$2" && diff <(cd "$1" && find . | LC_ALL=C sort) <(cd "$2" && find . | LC_ALL=C sort)
}

echo "== sitecopy against http://127.0.0.1:8080/dav/"

step "init the site" run_sitecopy --init published
step "publish the local tree" run_sitecopy --update published
step "the server holds the published tree" same_tree "$local_site" "$content"

printf 'home page, changed\n' >"$local_site/index.html"
printf 'new\n' >"$local_site/docs/new.txt"
rm "$local_site/docs/one.txt"
rm -r "$local_site/old"
# sitecopy tells a change by modification time and size: move the time on.
touch -d '+5 seconds' "$local_site/index.html"
step "update: a change, an addition, two removals" run_sitecopy --update published
step "the server holds the updated tree" same_tree "$local_site" "$content"

step "fetch the file list into a new site" run_sitecopy --fetch copy
# sitecopy makes the folders of a synchronised site in the order of its
# state file, which lists a folder's subfolders before the folder (docs/deep,
# then docs): in an empty local copy the deeper ones fail on the first run
# and are made by a second.
run_sitecopy --synchronize --keep-going copy >"$scratch/first-synchronize.txt" 2>&1
step "synchronise the new site from the server" run_sitecopy --synchronize copy
step "the fetched copy is the server's tree" same_tree "$content" "$fetched"

step_summary sitecopy
