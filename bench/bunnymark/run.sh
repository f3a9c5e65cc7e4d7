#!/bin/sh
# Runs the sprite benchmark in the player's window under a virtual X server and
# prints one line per sprite count.
#
#   bench/bunnymark/run.sh [--merge] [BUILD_DIR]
#
# BUILD_DIR (default: build/ at the top of the tree) must hold a build of the
# target bunnymark_player; it is brought up to date there first when it can be. --merge
# turns on the shader engine's draw merging.
set -u
here=$(cd "$(dirname "$0")" && pwd)
merge=""
if [ "${1:-}" = "--merge" ]; then
    merge="--merge"
    shift
fi
build=${1:-$here/../../build}
if [ -f "$build/CMakeCache.txt" ]; then
    if ! cmake --build "$build" --target bunnymark_player -j"$(nproc)" >/dev/null 2>&1; then
        echo "run.sh: building bunnymark_player failed; running the program already built" >&2
    fi
fi
player=$build/bench/bunnymark/bunnymark_player
if [ ! -x "$player" ]; then
    echo "run.sh: no $player; configure a build there first" >&2
    exit 2
fi
status=0
for n in 1000 10000 50000; do
    line=$(xvfb-run -a -s "-screen 0 1280x1024x24" "$player" $merge --count "$n" "$here/project" 2>/dev/null |
        grep '^bunnymark')
    if [ -n "$line" ]; then
        echo "$line"
    else
        echo "bunnymark $n sprites: no result"
        status=1
    fi
done
exit $status
