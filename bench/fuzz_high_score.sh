#!/usr/bin/env bash
# Fuzzes the best-score reader with libFuzzer for a bounded time, against the game's original
# reading (formatted stream extraction) as the reference.
#
#   bench/fuzz_high_score.sh [seconds]      default 60
#
# Not part of the CMake build: it needs clang's libFuzzer. The corpus in tests/flow/fuzz_corpus
# is copied to a scratch folder, so inputs found during a run do not land in the repository. An
# input that breaks the reader is kept in the current folder as crash-<hash>.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
work=$(mktemp -d)
# The file under test lives in memory where possible: on disk every run is many times slower.
scratch=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$work" "$scratch"' EXIT

cat > "$work/fuzz_high_score.cpp" <<'CPP'
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "flow/high_score.h"

namespace {

// The script picks the file (in memory when it can) and removes it afterwards.
const char* RecordPath() {
    static const char* const path = std::getenv("HIGH_SCORE_FUZZ_FILE");
    if (path == nullptr) {
        std::abort();
    }
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    int expected = 0;
    if (!(in >> expected)) {
        expected = 0;
    }
    if (ParseBestScore(text) != expected) {
        std::abort();
    }
    {
        std::ofstream out(RecordPath(), std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    const std::int32_t read = ReadBestScore(RecordPath()).best;
    // Within the bound the file reads exactly as the stream would; beyond it the reader may only
    // give up (0), never invent a different value.
    if (size <= kMaxBestScoreBytes ? read != expected : (read != 0 && read != expected)) {
        std::abort();
    }
    return 0;
}
CPP

clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I"$root/src" \
    "$work/fuzz_high_score.cpp" "$root/src/flow/high_score.cpp" \
    "$root/src/platform/regular_file.cpp" -o "$work/fuzz_high_score"
mkdir "$work/corpus"
cp "$root"/tests/flow/fuzz_corpus/* "$work/corpus/"
HIGH_SCORE_FUZZ_FILE="$scratch/highscore.sav" \
    "$work/fuzz_high_score" -max_total_time="$seconds" -max_len=8192 \
    -artifact_prefix="$PWD/" "$work/corpus"
