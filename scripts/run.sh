#!/bin/sh
# Installs what is missing, builds the server with the release preset into
# build-release/, and starts it with the editor's file endpoints and
# dictation on
# ./sample-content (created with a few files when missing).
# WebDAV and the file endpoints need the user "admin" and the password kept
# in ./.orvi/dav-password (a random one is made on the first run, readable by
# this user only). Extra arguments go to the server.
set -e
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target orvi_editor_admin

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
if [ ! -e "$pass_file" ]; then
  # Written beside it and renamed, so an interrupted run leaves no empty file.
  (umask 077 && mkdir -p .orvi && head -c 18 /dev/urandom | base64 >"$pass_file.new" &&
    mv "$pass_file.new" "$pass_file")
fi
# The server refuses an empty first line (it would admit anyone who names the
# user). An existing file is never replaced here: clients may already use the
# password in it, and a line typed in the wrong place is the user's to fix.
first_line=$(head -n 1 -- "$pass_file")
if [ -z "$first_line" ] || [ "$first_line" = "$(printf '\r')" ]; then
  echo "The first line of $(pwd)/$pass_file is empty: write the password on it," \
    "or delete the file to have a random one made." >&2
  exit 2
fi
echo "Sign in as \"admin\" with the password in $(pwd)/$pass_file" >&2

exec ./build-release/orvi_editor_admin --file-api --dav-discovery --dav-locks --dav-props --voice -c "$content" --dav-pass-file "$pass_file" "$@"
