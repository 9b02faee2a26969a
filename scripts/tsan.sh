#!/usr/bin/env bash
# Builds the display-free tests with ThreadSanitizer into ./build-tsan (or $QUORVEL_TSAN_DIR) and
# runs the ones whose names match the filter (a GoogleTest filter, default: all of them).
#
#   scripts/tsan.sh ['Suite*:Other.*']
#
# Fails on any test failure or data-race report that scripts/tsan.supp does not suppress.
set -uo pipefail
cd "$(dirname "$0")/.."

filter="${1:-*}"
dir="${QUORVEL_TSAN_DIR:-build-tsan}"

bash scripts/tsan-build.sh quorvel_tests || exit 1

# halt_on_error makes a race fail the test run instead of only printing it; the suppressions name
# races inside the framework's own code. The longest history keeps the earlier access's stack, which a
# suppression needs to match: a busy JACK callback thread can push it out of a shorter one.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 history_size=7 suppressions=$(pwd)/scripts/tsan.supp ${TSAN_OPTIONS:-}" \
    env -u DISPLAY "$dir/tests/quorvel_tests" --gtest_filter="$filter"
