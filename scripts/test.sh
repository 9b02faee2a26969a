#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite: the tests that need
# no display as they are, the window tests under a virtual display, then a short fuzz pass over
# each fuzz target (scripts/fuzz.sh).
set -uo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

bash scripts/build.sh -DQUORVEL_BUILD_TESTS=ON || exit 1

status=0
cd "${QUORVEL_BUILD_DIR:-build}"

echo "== Tests without a display"
env -u DISPLAY ctest -LE gui --output-on-failure -j "$(nproc)" || status=1

echo "== Window tests under a virtual display"
xvfb-run -a -s "-noreset -screen 0 1920x1080x24" ctest -L gui --output-on-failure || status=1

# A short bounded pass of each fuzz target: any crash, leak or sanitizer report fails.
cd "$root"
bash scripts/fuzz.sh "${QUORVEL_FUZZ_SECONDS:-}" || status=1

exit $status
