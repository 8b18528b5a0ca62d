#!/bin/sh
# Installs what is missing, builds, and starts the server on ./content
# (created when missing). Extra arguments go to the server.
set -e
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
BUILD_TYPE=Release ./scripts/build.sh --target orvi_editor_admin
exec ./build/orvi_editor_admin "$@"
