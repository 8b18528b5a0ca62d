#!/bin/bash
# GNOME's gio and gvfs (the dav backend and the FUSE view of gvfsd-fuse)
# against the real server binary. With gio commands: mount with an account
# (the password answered on standard input), list, read, write a new file,
# write over it, save a file just read with the entity tag gio read (sent as
# If-Match) and be refused with a stale one, make a folder, rename, move,
# delete; the same through the FUSE directory gvfsd-fuse offers, with `sed -i`
# as well; names with spaces and non-ASCII letters; unmount. Each result is
# checked in the server's content directory. The server runs with
# --dav-discovery; one more mount against the server without it must be
# refused (gvfs will not mount a server whose OPTIONS answer names no DAV
# class).
#
#   tests/peers/gio_test.sh [SERVER_BINARY]     (default: $ORVI_BINARY)
#
# Re-runs itself in a private network namespace (scripts/in-netns.sh) and a
# private mount namespace (gvfsd-fuse mounts there), then once per server
# under dbus-run-session with HOME and XDG_RUNTIME_DIR in the scratch
# directory, so no keyring and no desktop session is used. gvfsd-dav's HTTP
# log (GVFS_HTTP_DEBUG=headers) is printed under a failed step.
#
# Environment:
#   ORVI_PEERS_KEEP=1  keeps the scratch directory (logs, trees)
# Exit status: 0 when every step passed (the FUSE steps are skipped with a
# message where gvfsd-fuse offers no directory), 1 otherwise, 2 on bad usage
# or missing tools.
set -u

here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"

user=gio
# A space, a colon and letters beyond ASCII; gio reads it as one line.
# libsoup sends Basic credentials in ISO-8859-1, which the server reads as
# such when the bytes are not UTF-8.
pass='Grüße öffnen:42'
host=127.0.0.1:8080
base_url=http://$host/dav/
uri=dav://$user@$host/dav

# A path below /dav as a URI path: every byte but letters, digits and
# "/._~-" percent-encoded.
uri_path() {
    local LC_ALL=C s=$1 out='' c i
    for ((i = 0; i < ${#s}; i++)); do
        c=${s:i:1}
        case $c in
            [a-zA-Z0-9/._~-]) out+=$c ;;
            *) out+=$(printf '%%%02X' "'$c") ;;
        esac
    done
    printf '%s' "$out"
}
at() { printf '%s/%s' "$uri" "$(uri_path "$1")"; }

# gvfsd-dav's log since mark_log.
client_log=''
log_offset=0
mark_log() { [ -n "$client_log" ] && log_offset=$(stat -c %s "$client_log"); }
show_client_log() {
    [ -n "$client_log" ] && [ -s "$client_log" ] || return 0
    echo "  gvfs log since the step began (last 60 lines, Authorization left out):"
    tail -c +"$((log_offset + 1))" "$client_log" | grep -v -i -e 'authorization:' -e 'dbus-daemon\[' |
        tail -n 60 | indent
}

do_mount() {
    printf '%s\n' "$pass" | timeout 20 gio mount "$uri/" || return 1
    gio mount -l | grep -F "$uri" || { echo "gio mount -l does not list $uri"; return 1; }
}

# --- steps through gio commands ---------------------------------------------

listing_matches() {
    diff <(dir_entries "$content") <(gio list "$uri/" | LC_ALL=C sort) &&
        diff <(dir_entries "$content/Grüße aus Köln") <(gio list "$(at 'Grüße aus Köln')/" | LC_ALL=C sort)
}

reads_match() {
    local f
    for f in notes.txt 'Grüße aus Köln/naïve café.txt' folder/inside.txt; do
        gio cat "$(at "$f")" >"$scratch/read.txt" || return 1
        same_file "$scratch/read.txt" "$content/$f" || return 1
    done
}

new_name='Ωμέγα 東京 new.txt'
copy_new() {
    printf 'a new file, copied up by gio\n' >"$scratch/expected-new"
    gio copy "$scratch/expected-new" "$(at "$new_name")" &&
        same_file "$scratch/expected-new" "$content/$new_name"
}

# Shorter than before, so a write that does not truncate shows.
save_over() {
    printf 'shorter\n' >"$scratch/expected-new"
    gio save "$(at "$new_name")" <"$scratch/expected-new" &&
        same_file "$scratch/expected-new" "$content/$new_name"
}

# etag::value is the getetag property as the listing gave it; gio save
# --etag sends it back in If-Match.
etag_of() { gio info -a etag::value "$1" | sed -n 's/^ *etag::value: //p'; }
save_with_etag() {
    local target etag
    target=$(at 'Grüße aus Köln/naïve café.txt')
    gio cat "$target" >/dev/null || return 1
    etag=$(etag_of "$target")
    [ -n "$etag" ] || { echo "gio info shows no etag::value"; return 1; }
    echo "etag::value: $etag"
    printf 'saved with the entity tag read\n' >"$scratch/expected-saved"
    gio save --etag="$etag" "$target" <"$scratch/expected-saved" &&
        same_file "$scratch/expected-saved" "$content/Grüße aus Köln/naïve café.txt"
}

# Changed on the server after gio read it: the save with the old tag must
# fail and leave the file as it is.
save_with_stale_etag() {
    local target etag
    target=$(at 'Grüße aus Köln/naïve café.txt')
    etag=$(etag_of "$target")
    [ -n "$etag" ] || { echo "gio info shows no etag::value"; return 1; }
    sleep 1.1  # a new modification second, whatever the tag is made of
    printf 'changed on the server meanwhile\n' >"$scratch/expected-saved"
    cp "$scratch/expected-saved" "$content/Grüße aus Köln/naïve café.txt"
    if printf 'stale\n' | gio save --etag="$etag" "$target"; then
        echo "gio save with the stale tag $etag succeeded"
        return 1
    fi
    same_file "$scratch/expected-saved" "$content/Grüße aus Köln/naïve café.txt"
}

folder_name='Ordner mit Ümlaut'
make_folder() {
    gio mkdir "$(at "$folder_name")" && test -d "$content/$folder_name"
}

renamed='umbenannt ✓ (1).txt'
rename_and_move() {
    gio rename "$(at "$new_name")" "$renamed" &&
        same_file "$scratch/expected-new" "$content/$renamed" && no_entry "$content/$new_name" &&
        gio move "$(at "$renamed")" "$(at "$folder_name/$renamed")" &&
        same_file "$scratch/expected-new" "$content/$folder_name/$renamed" && no_entry "$content/$renamed"
}

remove_file_and_folder() {
    gio remove "$(at "$folder_name/$renamed")" && gio remove "$(at "$folder_name")" &&
        no_entry "$content/$folder_name"
}

# --- steps through the FUSE directory ---------------------------------------

fuse_reads() {
    diff <(dir_entries "$content") <(dir_entries "$fuse") &&
        diff <(dir_entries "$content/Grüße aus Köln") <(dir_entries "$fuse/Grüße aus Köln") &&
        same_file "$fuse/notes.txt" "$content/notes.txt" &&
        same_file "$fuse/folder/inside.txt" "$content/folder/inside.txt"
}

# gvfsd-fuse writes a file back when it is released, after close returns.
fuse_new='neu über FUSE.txt'
fuse_write_new() {
    printf 'written through gvfsd-fuse\n' >"$scratch/expected-fuse"
    cp "$scratch/expected-fuse" "$fuse/$fuse_new" &&
        wait_for 10 same_file "$scratch/expected-fuse" "$content/$fuse_new"
}

fuse_write_over() {
    printf 'short\n' >"$scratch/expected-fuse"
    printf 'short\n' >"$fuse/$fuse_new" &&
        wait_for 10 same_file "$scratch/expected-fuse" "$content/$fuse_new"
}

fuse_folder_and_rename() {
    mkdir "$fuse/$folder_name" && wait_for 10 test -d "$content/$folder_name" &&
        mv "$fuse/$fuse_new" "$fuse/$folder_name/$renamed" &&
        wait_for 10 same_file "$scratch/expected-fuse" "$content/$folder_name/$renamed" &&
        no_entry "$content/$fuse_new"
}

# sed -i writes a temporary file beside the original and renames it over;
# the mode of the temporary file cannot be set there (sed warns about it).
fuse_edit_in_place() {
    printf 'first line\n2nd line\nthird line\n' >"$scratch/expected-notes"
    sed -i 's/second/2nd/' "$fuse/notes.txt" &&
        wait_for 10 same_file "$scratch/expected-notes" "$content/notes.txt" &&
        diff <(dir_entries "$content") <(dir_entries "$fuse")
}

fuse_delete() {
    rm "$fuse/$folder_name/$renamed" && rmdir "$fuse/$folder_name" && rm -r "$fuse/folder" &&
        wait_for 10 no_entry "$content/$folder_name" && wait_for 10 no_entry "$content/folder"
}

do_unmount() {
    gio mount -u "$uri/" || return 1
    if gio mount -l | grep -F "$uri"; then echo "still listed by gio mount -l"; return 1; fi
    if [ -n "$fuse" ] && [ -e "$fuse" ]; then echo "$fuse is still there"; return 1; fi
    (cd "$content" && find . -mindepth 1 | LC_ALL=C sort) >"$scratch/tree-after.txt"
    printf '%s\n' './Grüße aus Köln' './Grüße aus Köln/naïve café.txt' ./notes.txt |
        LC_ALL=C sort | diff - "$scratch/tree-after.txt"
}

# --- the two sessions, each under its own dbus-run-session -------------------

session_with_discovery() {
    if ! step "gio mount with the password on standard input" do_mount; then
        skip_step "the file operations" "the mount failed"
        return
    fi
    mark_log; step "gio list lists folders, names with spaces and non-ASCII letters" listing_matches
    mark_log; step "gio cat reads files as stored" reads_match
    mark_log; step "gio copy stores a new file (non-ASCII name with spaces)" copy_new
    mark_log; step "gio save writes over it with shorter contents" save_over
    mark_log; step "gio save --etag with the tag gio read (If-Match) stores the file" save_with_etag
    mark_log; step "gio save --etag with a stale tag is refused, the file kept" save_with_stale_etag
    mark_log; step "gio mkdir makes a folder" make_folder
    mark_log; step "gio rename and gio move rename the file into the folder" rename_and_move
    mark_log; step "gio remove deletes the file and the folder" remove_file_and_folder

    fuse=$(gio info "$uri/" | sed -n 's/^local path: //p')
    if [ -z "$fuse" ] || [ ! -d "$fuse" ]; then
        skip_step "the FUSE view" "gio info shows no local path for $uri/ (gvfsd-fuse did not mount \$XDG_RUNTIME_DIR/gvfs): $(gio info "$uri/" 2>&1 | grep -i -e 'path' -e 'mount' | head -n 3)"
    else
        echo "   (FUSE directory: $fuse)"
        mark_log; step "FUSE: ls and cat show the server's files" fuse_reads
        mark_log; step "FUSE: a new file is stored" fuse_write_new
        mark_log; step "FUSE: writing over it with shorter contents replaces it" fuse_write_over
        mark_log; step "FUSE: mkdir, and mv into the new folder" fuse_folder_and_rename
        mark_log; step "FUSE: sed -i edits a file in place" fuse_edit_in_place
        mark_log; step "FUSE: rm, rmdir and rm -r delete a file, an empty folder and a tree" fuse_delete
    fi
    mark_log; step "gio mount -u unmounts and leaves the expected tree" do_unmount
}

refused_mount() {
    if printf '%s\n' "$pass" | timeout 20 gio mount "$uri/" >"$scratch/refused.txt" 2>&1; then
        echo "the mount succeeded against a server that names no DAV class"
        return 1
    fi
    if gio mount -l | grep -F "$uri"; then echo "listed by gio mount -l"; return 1; fi
    if ! grep -q 'Not a WebDAV enabled share' "$scratch/refused.txt"; then
        echo "refused, but not because the server names no DAV class; gio said:"
        indent <"$scratch/refused.txt"
        return 1
    fi
    echo "refused as expected; gio said:"
    indent <"$scratch/refused.txt"
}
session_without_discovery() {
    if step "the mount is refused without --dav-discovery" refused_mount; then
        indent <"$scratch/step.txt"
    fi
}

# In the D-Bus session: the variables come from the parent.
if [ -n "${ORVI_GIO_SESSION:-}" ]; then
    exec >&3 3>&-
    . "$here/checks.sh"
    client_log=$scratch/gvfs-$ORVI_GIO_SESSION.txt
    fuse=''
    "session_$ORVI_GIO_SESSION"
    exit 0
fi

NETNS_FLAG=ORVI_GIO_IN_NETNS peer_binary "$@"
MOUNTNS_FLAG=ORVI_GIO_IN_MOUNTNS peer_mount_namespace

for tool in gio dbus-run-session /usr/libexec/gvfsd-dav; do
    if ! command -v "$tool" >/dev/null; then
        echo "missing $tool (scripts/install-deps.sh installs it)" >&2
        exit 2
    fi
done

peer_scratch orvi-gio
. "$here/checks.sh"

content=$scratch/content
mkdir -p "$content/folder" "$content/Grüße aus Köln" "$scratch/home" "$scratch/xdg-runtime"
chmod 700 "$scratch/xdg-runtime"
printf 'first line\nsecond line\nthird line\n' >"$content/notes.txt"
printf 'inside\n' >"$content/folder/inside.txt"
printf 'Grüße, naïve café\n' >"$content/Grüße aus Köln/naïve café.txt"

# One D-Bus session with its own gvfs daemons; their output (they inherit
# dbus-run-session's) goes to $scratch/gvfs-NAME.txt, the steps' report to
# descriptor 3.
run_session() {
    env HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/xdg-runtime" \
        XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share" \
        GIO_USE_VOLUME_MONITOR=unix GVFS_HTTP_DEBUG=headers GVFS_DEBUG=1 \
        ORVI_GIO_SESSION="$1" scratch="$scratch" content="$content" server_pid='' \
        timeout 120 dbus-run-session -- "$0" 3>&1 >"$scratch/gvfs-$1.txt" 2>&1
}

echo "== gio and gvfs against $base_url (server with --dav-discovery)"
peer_start_server "$content" "$scratch/server-home" "$user" "$pass" --dav-discovery
run_session with_discovery

echo "== gio against the server without --dav-discovery"
peer_stop_server
peer_start_server "$content" "$scratch/server-home" "$user" "$pass"
run_session without_discovery

step_summary gio
