#!/usr/bin/env bash
# Release build into build/ (or $BUILD_DIR). Run scripts/install-deps.sh first.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_BUILD_TESTS=OFF "$@"
cmake --build "$BUILD_DIR"
