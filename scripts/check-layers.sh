#!/bin/sh
# Each folder of src/ includes only itself and the folders below it:
#   app      → webdav, fileapi, changes, voice, locks, content, http
#   webdav   → locks, content, http
#   fileapi  → locks, content, http
#   changes  → http
#   voice    → http
#   locks    → (nothing: state the two services share)
#   content  → (nothing)
#   http     → (nothing)
# Prints every include against that direction and exits 1 when there is one.
set -eu
cd "$(dirname "$0")/../src"

allowed() {
    case $1 in
        app) echo "app webdav fileapi changes voice locks content http" ;;
        changes) echo "changes http" ;;
        voice) echo "voice http" ;;
        webdav) echo "webdav locks content http" ;;
        fileapi) echo "fileapi locks content http" ;;
        locks) echo "locks" ;;
        content) echo "content" ;;
        http) echo "http" ;;
    esac
}

status=0
for folder in app webdav fileapi changes voice locks content http; do
    ok=$(allowed "$folder")
    for file in "$folder"/*.hpp "$folder"/*.cpp; do
        [ -e "$file" ] || continue
        sed -n 's/^#include "\([a-z]*\)\/.*/\1/p' "$file" | sort -u | while read -r used; do
            case " $ok " in
                *" $used "*) ;;
                *) echo "$file includes $used/ (a $folder file may include: $ok)"; exit 1 ;;
            esac
        done || status=1
    done
done
[ "$status" -eq 0 ] && echo "every include follows the layers"
exit "$status"
