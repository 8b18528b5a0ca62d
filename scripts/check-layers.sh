#!/bin/sh
# Each folder of src/ includes only itself and the folders below it:
#   app      → webdav, fileapi, voice, content, http
#   webdav   → content, http
#   fileapi  → content, http
#   voice    → http
#   content  → (nothing)
#   http     → (nothing)
# Prints every include against that direction and exits 1 when there is one.
set -eu
cd "$(dirname "$0")/../src"

allowed() {
    case $1 in
        app) echo "app webdav fileapi voice content http" ;;
        webdav) echo "webdav content http" ;;
        fileapi) echo "fileapi content http" ;;
        voice) echo "voice http" ;;
        content) echo "content" ;;
        http) echo "http" ;;
    esac
}

status=0
for folder in app webdav fileapi voice content http; do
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
