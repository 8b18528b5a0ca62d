#!/bin/sh
# Installs what is missing, builds, and starts the server with the editor's
# file endpoints on ./sample-content (created with a few files when missing).
# WebDAV and the file endpoints need the user "admin" and the password kept
# in ./.orvi/dav-password (a random one is made on the first run, readable by
# this user only). Extra arguments go to the server.
set -e
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
BUILD_TYPE=Release ./scripts/build.sh --target orvi_editor_admin

content=sample-content
if [ ! -e "$content" ]; then
  mkdir -p "$content/notes" "$content/src"
  printf '# Welcome\n\nThis is a sample content directory. Edit this file and press Ctrl+S.\n' \
    >"$content/README.md"
  printf -- '- [ ] try the editor\n- [ ] open /dav/ in a WebDAV client\n' >"$content/notes/todo.md"
  printf 'def main():\n    print("hello")\n\n\nif __name__ == "__main__":\n    main()\n' \
    >"$content/src/hello.py"
fi

pass_file=.orvi/dav-password
if [ ! -s "$pass_file" ]; then
  (umask 077 && mkdir -p .orvi && head -c 18 /dev/urandom | base64 >"$pass_file")
fi
echo "Sign in as \"admin\" with the password in $(pwd)/$pass_file" >&2

exec ./build/orvi_editor_admin --file-api -c "$content" --dav-pass-file "$pass_file" "$@"
