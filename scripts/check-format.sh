#!/bin/sh
# Checks that every C++ file of the project is formatted as .clang-format
# says; prints the files that are not and exits 1. `--fix` formats them.
set -eu
cd "$(dirname "$0")/.."
# The layout is clang-format 14's (Debian 12's); other versions differ in details.
FORMAT="${CLANG_FORMAT:-$(command -v clang-format-14 || echo clang-format)}"
files=$(git ls-files 'src/*.cpp' 'src/*.hpp' 'tests/*.cpp' 'tests/*.hpp' 'bench/*.cpp' \
    'bench/*.hpp' 'tools/*.cpp' 'tools/*.hpp' | grep -v '/corpus/')
if [ "${1:-}" = "--fix" ]; then
    echo "$files" | xargs "$FORMAT" -i
    exit 0
fi
status=0
for f in $files; do
    if ! "$FORMAT" --dry-run -Werror "$f" >/dev/null 2>&1; then
        echo "not formatted: $f"
        status=1
    fi
done
[ "$status" -eq 0 ] && echo "every C++ file is formatted"
[ "$status" -eq 0 ] || echo "run scripts/check-format.sh --fix"
exit "$status"
