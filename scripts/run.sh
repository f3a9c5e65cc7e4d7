#!/usr/bin/env bash
# Builds the player and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD_DIR:-build}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIVANE_TESTS=OFF -DBRIVANE_BENCH=OFF
cmake --build "$BUILD" -j"$(nproc)" --target brivaneplayer
exec "$BUILD/bin/brivaneplayer" "$@"
