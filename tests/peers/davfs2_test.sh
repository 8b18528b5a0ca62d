#!/bin/bash
# The kernel file system of davfs2 (mount -t davfs) against the real server
# binary: mount with an account, list, read, write a new file, write over it,
# make a folder, rename, edit in place with `sed -i`, delete, names with
# spaces and non-ASCII letters, unmount; each result is checked in the
# server's content directory. The server runs with --dav-discovery; one more
# mount against the server without it must be refused (davfs2 will not mount
# a server whose OPTIONS answer names no DAV class).
#
#   tests/peers/davfs2_test.sh [SERVER_BINARY]     (default: $ORVI_BINARY)
#
# Needs root (mounting). Re-runs itself in a private network namespace
# (scripts/in-netns.sh) and a private mount namespace, where it binds its own
# davfs2.conf and secrets over /etc/davfs2/ and a scratch tmpfs over /run
# (davfs2's pid files), so nothing of the machine's configuration is read or
# changed. When python3 is there, /dev is replaced in that namespace by a
# tmpfs with the few device nodes the run needs and a /dev/log receiver, so
# davfs2's debug log (it logs only to syslog) is printed under a failed step.
#
# Environment:
#   ORVI_PEERS_KEEP=1  keeps the scratch directory (logs, trees, cache)
# Exit status: 0 when every step passed, 1 otherwise, 2 on bad usage or a
# missing davfs2, 77 (a skip) when not run as root or without /dev/fuse.
set -u

here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
if [ "$(id -u)" -ne 0 ] && [ "${ORVI_DAVFS2_IN_NETNS:-}" != 1 ]; then
    echo "SKIP davfs2: mounting a davfs file system needs root (uid $(id -u))"
    exit 77
fi
NETNS_FLAG=ORVI_DAVFS2_IN_NETNS peer_binary "$@"
MOUNTNS_FLAG=ORVI_DAVFS2_IN_MOUNTNS peer_mount_namespace

for tool in mount.davfs umount.davfs mountpoint findmnt; do
    if ! command -v "$tool" >/dev/null; then
        echo "missing $tool (scripts/install-deps.sh installs it)" >&2
        exit 2
    fi
done
if [ ! -c /dev/fuse ]; then
    echo "SKIP davfs2: /dev/fuse is not a character device here: $(ls -l /dev/fuse 2>&1)"
    exit 77
fi

user=davfs
# A space, a colon, a quote, a backslash and a letter beyond ASCII (neon
# sends the UTF-8 bytes as written): the secrets file quotes and escapes it.
pass='open sesame:42 "q" \b Ü'
base_url=http://127.0.0.1:8080/dav/

peer_scratch orvi-davfs2
. "$here/checks.sh"

content=$scratch/content
mnt=$scratch/mnt
mkdir -p "$content/folder/inner" "$content/Grüße aus Köln" "$mnt" "$scratch/etc"
printf 'first line\nsecond line\nthird line\n' >"$content/notes.txt"
printf 'inside\n' >"$content/folder/inside.txt"
printf 'deeper\n' >"$content/folder/inner/deeper.txt"
printf 'Grüße, naïve café\n' >"$content/Grüße aus Köln/naïve café.txt"

# --- davfs2's configuration, only in this mount namespace --------------------

# Its cache must be fresh (it keeps files of earlier mounts of the same URL)
# and owned by its group.
# davfs2 works as the user davfs2, which must reach it through the scratch
# directory (made 700).
cache=$scratch/cache
mkdir -p "$cache"
chmod 711 "$scratch"
chown root:davfs2 "$cache" && chmod 775 "$cache"
syslog=$scratch/davfs2-syslog.txt
: >"$syslog"
{
    echo 'ask_auth 0'     # a missing or refused credential fails instead of prompting
    echo 'buf_size 64'    # KiB; the kernel asks for 32 KiB per directory read
    echo "cache_dir $cache"
    echo 'delay_upload 0' # a closed file goes to the server at once
    echo 'use_locks 1'
} >"$scratch/etc/davfs2.conf"
# Secrets: URL, user, password; "\" escapes within a quoted string.
quoted=${pass//\\/\\\\}
quoted=${quoted//\"/\\\"}
printf '%s %s "%s"\n' "$base_url" "$user" "$quoted" >"$scratch/etc/secrets"
chmod 600 "$scratch/etc/secrets"
mount --bind "$scratch/etc/davfs2.conf" /etc/davfs2/davfs2.conf
mount --bind "$scratch/etc/secrets" /etc/davfs2/secrets
mount -t tmpfs -o mode=755 tmpfs /run
# No per-user configuration of the caller's either.
export HOME=$scratch/home
mkdir -p "$HOME"

# A /dev of this namespace with a syslog receiver at /dev/log: a tmpfs made
# beside, the device nodes bound into it from the real /dev, then moved over
# /dev (nothing of the real /dev is ever mounted inside the scratch directory,
# which is removed at the end).
log_receiver_pid=''
if command -v python3 >/dev/null; then
    newdev=$scratch/dev
    mkdir -p "$newdev"
    mount -t tmpfs -o mode=755 tmpfs "$newdev"
    for node in null zero full random urandom tty fuse; do
        touch "$newdev/$node" && mount --bind "/dev/$node" "$newdev/$node"
    done
    ln -s /proc/self/fd "$newdev/fd"
    ln -s fd/0 "$newdev/stdin" && ln -s fd/1 "$newdev/stdout" && ln -s fd/2 "$newdev/stderr"
    mkdir "$newdev/shm" "$newdev/pts"
    mount --move "$newdev" /dev
    python3 -c '
import os, socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
s.bind("/dev/log")
os.chmod("/dev/log", 0o666)
out = open(sys.argv[1], "ab", buffering=0)
while True:
    out.write(s.recv(65536).rstrip(b"\n") + b"\n")
' "$syslog" &
    log_receiver_pid=$!
    echo 'debug most' >>"$scratch/etc/davfs2.conf"
fi

show_client_log() {
    if [ -s "$syslog" ]; then
        echo "  davfs2 log since the step began (last 60 lines, Authorization left out):"
        tail -c +"$((step_log_offset + 1))" "$syslog" | grep -v -i 'authorization:' | tail -n 60 | indent
    elif [ -z "$log_receiver_pid" ]; then
        echo "  (no davfs2 log: without python3 there is no /dev/log receiver)"
    fi
}
step_log_offset=0
mark_log() { step_log_offset=$(stat -c %s "$syslog"); }

# The mount.davfs daemon of this run, ended on exit whatever happened.
davfs2_cleanup() {
    if mountpoint -q "$mnt"; then timeout 20 umount "$mnt" || umount -l "$mnt"; fi
    local f
    for f in /run/mount.davfs/*.pid; do
        [ -f "$f" ] && kill "$(cat "$f")" 2>/dev/null
    done
    [ -n "$log_receiver_pid" ] && kill "$log_receiver_pid" 2>/dev/null
    peer_cleanup
}
trap davfs2_cleanup EXIT

# --- the steps --------------------------------------------------------------

do_mount() {
    mark_log
    timeout 20 mount -t davfs "$base_url" "$mnt" || return 1
    mountpoint -q "$mnt" || { echo "mount succeeded but $mnt is not a mount point"; return 1; }
    findmnt -n -o FSTYPE,SOURCE "$mnt"
}

listing_matches() {
    diff <(dir_entries "$content") <(dir_entries "$mnt") &&
        diff <(dir_entries "$content/Grüße aus Köln") <(dir_entries "$mnt/Grüße aus Köln") &&
        diff <(dir_entries "$content/folder") <(dir_entries "$mnt/folder")
}

reads_match() {
    same_file "$mnt/notes.txt" "$content/notes.txt" &&
        same_file "$mnt/Grüße aus Köln/naïve café.txt" "$content/Grüße aus Köln/naïve café.txt" &&
        same_file "$mnt/folder/inner/deeper.txt" "$content/folder/inner/deeper.txt"
}

new_name='Ωμέγα 東京 new.txt'
write_new() {
    printf 'a new file, written through the mount\n' >"$scratch/expected-new"
    cp "$scratch/expected-new" "$mnt/$new_name" || return 1
    wait_for 10 same_file "$scratch/expected-new" "$content/$new_name"
}

# Shorter than before, so a write that does not truncate shows.
write_over() {
    printf 'shorter\n' >"$scratch/expected-new"
    printf 'shorter\n' >"$mnt/$new_name" || return 1
    wait_for 10 same_file "$scratch/expected-new" "$content/$new_name"
}

folder_name='Ordner mit Ümlaut'
make_folder() {
    mkdir "$mnt/$folder_name" || return 1
    wait_for 10 test -d "$content/$folder_name"
}

renamed="$folder_name/umbenannt ✓ (1).txt"
rename_into_folder() {
    mv "$mnt/$new_name" "$mnt/$renamed" || return 1
    wait_for 10 same_file "$scratch/expected-new" "$content/$renamed" &&
        no_entry "$content/$new_name" &&
        same_file "$scratch/expected-new" "$mnt/$renamed"
}

# sed -i writes a temporary file beside the original and renames it over.
edit_in_place() {
    printf 'first line\n2nd line\nthird line\n' >"$scratch/expected-notes"
    sed -i 's/second/2nd/' "$mnt/notes.txt" || return 1
    wait_for 10 same_file "$scratch/expected-notes" "$content/notes.txt" &&
        diff <(dir_entries "$content") <(dir_entries "$mnt")
}

delete_file_and_folders() {
    rm "$mnt/$renamed" && rmdir "$mnt/$folder_name" && rm -r "$mnt/folder" || return 1
    wait_for 10 no_entry "$content/$renamed" && no_entry "$content/$folder_name" &&
        no_entry "$content/folder"
}

# Unmounting writes back whatever is left and ends the daemon; the tree on
# the server is then exactly what the steps left.
do_unmount() {
    mark_log
    timeout 30 umount "$mnt" || return 1
    if mountpoint -q "$mnt"; then echo "$mnt is still mounted"; return 1; fi
    (cd "$content" && find . -mindepth 1 | LC_ALL=C sort) >"$scratch/tree-after.txt"
    printf '%s\n' './Grüße aus Köln' './Grüße aus Köln/naïve café.txt' ./notes.txt |
        LC_ALL=C sort | diff - "$scratch/tree-after.txt" &&
        same_file "$scratch/expected-notes" "$content/notes.txt"
}

echo "== davfs2 against $base_url (server with --dav-discovery)"
peer_start_server "$content" "$scratch/server-home" "$user" "$pass" --dav-discovery
if step "mount -t davfs with the account from the secrets file" do_mount; then
    mark_log; step "ls lists the server's folders, names with spaces and non-ASCII letters" listing_matches
    mark_log; step "cat reads files as stored" reads_match
    mark_log; step "a new file (non-ASCII name with spaces) is stored" write_new
    mark_log; step "writing over it with shorter contents replaces it" write_over
    mark_log; step "mkdir makes a folder" make_folder
    mark_log; step "mv renames the file into the folder" rename_into_folder
    mark_log; step "sed -i edits a file in place" edit_in_place
    mark_log; step "rm, rmdir and rm -r delete a file, an empty folder and a tree" delete_file_and_folders
    step "umount writes back and leaves the expected tree" do_unmount
else
    skip_step "the file operations" "the mount failed"
fi

# --- without --dav-discovery ------------------------------------------------

refused_mount() {
    mark_log
    if timeout 20 mount -t davfs "$base_url" "$mnt" >"$scratch/refused.txt" 2>&1; then
        echo "the mount succeeded against a server that names no DAV class"
        return 1
    fi
    if mountpoint -q "$mnt"; then echo "$mnt is mounted"; return 1; fi
    # Refused for the right reason, not for want of a credential or a cache:
    # davfs2 logs the reason; on standard error it prints only the status of
    # the OPTIONS answer, a success.
    local why
    if [ -n "$log_receiver_pid" ]; then
        why=$(tail -c +"$((step_log_offset + 1))" "$syslog" | grep -c 'the server does not support WebDAV')
    else
        why=$(grep -c '^200 OK' "$scratch/refused.txt")
    fi
    if [ "$why" = 0 ]; then
        echo "refused, but not because the server names no DAV class; mount.davfs said:"
        indent <"$scratch/refused.txt"
        return 1
    fi
    echo "refused as expected; mount.davfs said:"
    indent <"$scratch/refused.txt"
    if [ -n "$log_receiver_pid" ]; then
        echo "and logged:"
        tail -c +"$((step_log_offset + 1))" "$syslog" | grep 'mounting failed' | sed 's/^<[0-9]*>//' | indent
    fi
}

echo "== davfs2 against the server without --dav-discovery"
peer_stop_server
if ! mountpoint -q "$mnt"; then
    peer_start_server "$content" "$scratch/server-home" "$user" "$pass"
    if step "the mount is refused without --dav-discovery" refused_mount; then
        indent <"$scratch/step.txt"
    fi
else
    skip_step "the mount without --dav-discovery" "$mnt is still mounted"
fi

step_summary davfs2
