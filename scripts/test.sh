#!/usr/bin/env bash
# Builds everything and runs every test through CTest under a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD_DIR:-build}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIVANE_TESTS=ON -DBRIVANE_BENCH=ON
cmake --build "$BUILD" -j"$(nproc)"
export BRIVANE_ANNOUNCE_ADDRESS=127.0.0.1
# A failed test runs once more before it counts: a few window tests read the
# X screen back and can lose a race with a busy virtual X server.
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$BUILD" --output-on-failure --repeat until-pass:2 -j"$(nproc)"
