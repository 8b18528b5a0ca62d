#!/bin/sh
# Configures and builds with the dev preset (RelWithDebInfo, warnings are
# errors) into build/, or into the directory given as $BUILD_DIR; BUILD_TYPE
# and CMAKE_ARGS change the build type and add cache settings. Arguments go
# to `cmake --build`.
set -e
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
cmake --preset dev -B "$BUILD_DIR" ${BUILD_TYPE:+-DCMAKE_BUILD_TYPE="$BUILD_TYPE"} $CMAKE_ARGS >/dev/null
cmake --build "$BUILD_DIR" "$@"
