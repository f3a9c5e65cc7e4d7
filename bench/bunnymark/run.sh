#!/bin/sh
# Runs the sprite benchmark in the player's window under a virtual X server and
# prints one line per sprite count (1,000, 10,000 and 50,000).
#
#   bench/bunnymark/run.sh [--merge | --unmerged | --bare] [BUILD_DIR]
#   bench/bunnymark/run.sh --compare [--repeat K] [BUILD_DIR]
#
# The player merges draws (--merge, the default); --unmerged turns the shader
# engine's draw merging off; --bare runs the reference instead: the same quads
# moved in C++ and drawn in one call by a bare OpenGL program. --compare runs
# the player and the reference one after the other K times (default 5) for each
# count and prints the median frame time of each and their ratio: on a shared
# machine single runs can differ by half, so only runs taken side by side
# compare. BUILD_DIR (default: build/ at the top of the tree) must hold a
# configured build; the programs are brought up to date there first.
set -u
here=$(cd "$(dirname "$0")" && pwd)
mode=""
repeat=5
case "${1:-}" in
    --merge | --unmerged | --bare | --compare)
        mode=$1
        shift
        ;;
esac
if [ "$mode" = "--compare" ] && [ "${1:-}" = "--repeat" ]; then
    repeat=${2:-}
    case "$repeat" in
        '' | *[!0-9]* | 0)
            echo "run.sh: --repeat needs a positive count" >&2
            exit 2
            ;;
    esac
    shift 2
fi
build=${1:-$here/../../build}
if [ -f "$build/CMakeCache.txt" ]; then
    if ! cmake --build "$build" --target bunnymark_player barequads -j"$(nproc)" >/dev/null 2>&1; then
        echo "run.sh: building the benchmark failed; running the programs already built" >&2
    fi
fi
player=$build/bench/bunnymark/bunnymark_player
bare=$build/bench/bunnymark/barequads
for program in "$player" "$bare"; do
    if [ ! -x "$program" ]; then
        echo "run.sh: no $program; configure a build there first" >&2
        exit 2
    fi
done

# One line of the player (or, with --bare, of the reference) for N sprites.
run_one() {
    if [ "$1" = "--bare" ]; then
        xvfb-run -a -s "-screen 0 1280x1024x24" "$bare" --count "$2" \
            "$here/project/bunny.png" 2>/dev/null | grep '^barequads'
    else
        xvfb-run -a -s "-screen 0 1280x1024x24" "$player" $1 --count "$2" \
            "$here/project" 2>/dev/null | grep '^bunnymark'
    fi
}

median() {
    tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END {
        if (NR == 0) print ""; else if (NR % 2) print v[(NR + 1) / 2];
        else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

status=0
for n in 1000 10000 50000; do
    if [ "$mode" = "--compare" ]; then
        ours="" theirs=""
        i=0
        while [ $i -lt "$repeat" ]; do
            ours="$ours $(run_one --merge "$n" | awk '{ print $4 }')"
            theirs="$theirs $(run_one --bare "$n" | awk '{ print $4 }')"
            i=$((i + 1))
        done
        a=$(echo "$ours" | median)
        b=$(echo "$theirs" | median)
        if [ -n "$a" ] && [ -n "$b" ]; then
            echo "$n sprites: player $a ms, bare program $b ms, ratio $(echo "$a $b" | awk '{ printf "%.2f", $1 / $2 }') (medians of $repeat; player:$ours; bare:$theirs)"
        else
            echo "$n sprites: no result"
            status=1
        fi
        continue
    fi
    line=$(run_one "${mode:---merge}" "$n")
    if [ -n "$line" ]; then
        echo "$line"
    else
        echo "$n sprites: no result"
        status=1
    fi
done
exit $status
