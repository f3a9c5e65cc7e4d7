#!/bin/sh
# Runs the sprite benchmark in the player's window under a virtual X server and
# prints one line per sprite count (1,000, 10,000 and 50,000).
#
#   bench/bunnymark/run.sh [--merge | --unmerged | --bare] [BUILD_DIR]
#
# The player merges draws (--merge, the default); --unmerged turns the shader
# engine's draw merging off; --bare runs the reference instead: the same quads
# moved in C++ and drawn in one call by a bare OpenGL program. BUILD_DIR (default: build/ at the top of the tree) must hold a
# configured build; the programs are brought up to date there first.
set -u
here=$(cd "$(dirname "$0")" && pwd)
mode=""
case "${1:-}" in
    --merge | --unmerged | --bare)
        mode=$1
        shift
        ;;
esac
build=${1:-$here/../../build}
if [ -f "$build/CMakeCache.txt" ]; then
    if ! cmake --build "$build" --target bunnymark_player barequads -j"$(nproc)" >/dev/null 2>&1; then
        echo "run.sh: building the benchmark failed; running the programs already built" >&2
    fi
fi
if [ "$mode" = "--bare" ]; then
    program=$build/bench/bunnymark/barequads
    pattern='^barequads'
else
    program=$build/bench/bunnymark/bunnymark_player
    pattern='^bunnymark'
fi
if [ ! -x "$program" ]; then
    echo "run.sh: no $program; configure a build there first" >&2
    exit 2
fi
status=0
for n in 1000 10000 50000; do
    if [ "$mode" = "--bare" ]; then
        line=$(xvfb-run -a -s "-screen 0 1280x1024x24" "$program" --count "$n" \
            "$here/project/bunny.png" 2>/dev/null | grep "$pattern")
    else
        line=$(xvfb-run -a -s "-screen 0 1280x1024x24" "$program" $mode --count "$n" \
            "$here/project" 2>/dev/null | grep "$pattern")
    fi
    if [ -n "$line" ]; then
        echo "$line"
    else
        echo "$n sprites: no result"
        status=1
    fi
done
exit $status
