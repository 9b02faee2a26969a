#!/usr/bin/env bash
# Builds the display-free tests with ThreadSanitizer into ./build-tsan (or $QUORVEL_TSAN_DIR) and
# runs the ones whose names match the filter (a GoogleTest filter, default: all of them).
#
#   scripts/tsan.sh ['Suite*:Other.*']
#
# Fails on any test failure or data-race report.
set -uo pipefail
cd "$(dirname "$0")/.."

filter="${1:-*}"
dir="${QUORVEL_TSAN_DIR:-build-tsan}"

bash scripts/setup.sh || exit 1

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(pwd)}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
mkdir -p "$dir"
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_BUILD_TESTS=ON \
      -DCMAKE_C_FLAGS="-fsanitize=thread" -DCMAKE_CXX_FLAGS="-fsanitize=thread" \
      -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" > "$dir/configure.log" 2>&1 \
    || { cat "$dir/configure.log"; exit 1; }
cmake --build "$dir" --target quorvel_tests -j "${QUORVEL_TSAN_BUILD_JOBS:-$(nproc)}" > "$dir/build.log" 2>&1 \
    || { tail -n 60 "$dir/build.log"; exit 1; }

# halt_on_error makes a race fail the test run instead of only printing it.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
    env -u DISPLAY "$dir/tests/quorvel_tests" --gtest_filter="$filter"
