#!/usr/bin/env bash
# Runs the world's test programs under Valgrind's memory checker; any error or leak fails the run.
#
#   bench/valgrind_world.sh [build folder]      default build/release
#
# The randomised soak (world_soak) is left out: under Valgrind it takes many minutes and covers
# the same code as the tests. GTEST_FILTER, when set, narrows the tests further.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
cmake --build "$build" --target world_tests world_trace_test
status=0
for program in world_tests world_trace_test; do
    echo "== $program"
    valgrind --quiet --leak-check=full --show-leak-kinds=definite,indirect,possible \
        --errors-for-leak-kinds=definite,indirect,possible --error-exitcode=1 \
        "$build/tests/world/$program" --gtest_brief=1 || status=1
done
exit $status
