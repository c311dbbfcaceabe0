#!/usr/bin/env bash
# Builds one libFuzzer target of tests/fuzz with clang and runs it for a bounded time.
#
#   bench/fuzz.sh NAME [seconds]      the target tests/fuzz/fuzz_NAME.cpp, e.g. png; default 60 s
#
# The build folder is build/fuzz (FUZZ_BUILD=DIR sets another): clang, the fuzz targets only. The
# corpus in tests/fuzz/NAME_corpus is copied to a scratch folder, so inputs found during a run do
# not land in the repository. An input that breaks the code under test is kept in the current
# folder as crash-<hash> (or leak-, timeout-, oom-). libFuzzer's figures end the output.
set -euo pipefail
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 NAME [seconds]" >&2
    exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
name=${1#fuzz_}
seconds=${2:-60}
build=${FUZZ_BUILD:-$root/build/fuzz}
corpus=$root/tests/fuzz/${name}_corpus
if [ ! -f "$root/tests/fuzz/fuzz_$name.cpp" ]; then
    echo "fuzz: there is no tests/fuzz/fuzz_$name.cpp" >&2
    exit 2
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
    -DBEADSNAKE_FUZZ=ON -DBEADSNAKE_TESTS=OFF -DBEADSNAKE_BENCH=OFF >/dev/null
cmake --build "$build" --target "fuzz_$name"

work=$(mktemp -d)
# A file the fuzzer writes lives in memory where possible: on disk every run is many times slower.
scratch=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$work" "$scratch"' EXIT
mkdir "$work/corpus"
if [ -d "$corpus" ]; then
    cp "$corpus"/* "$work/corpus/"
fi
# The font loader starts from the game's own typeface, taken from its Debian package.
if [ "$name" = font_face ]; then
    cp /usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf "$work/corpus/"
fi
mapfile -t options <"$build/tests/fuzz/fuzz_$name.options"
HIGH_SCORE_FUZZ_FILE="$scratch/highscore.sav" \
    "$build/tests/fuzz/fuzz_$name" -max_total_time="$seconds" "${options[@]}" \
    -artifact_prefix="$PWD/" "$work/corpus"
