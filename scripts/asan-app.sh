#!/usr/bin/env bash
# AddressSanitizer and UndefinedBehaviorSanitizer over the started program: builds the program
# with -fsanitize=address,undefined in a folder of its own (./build-asan, or $QUORVEL_ASAN_DIR)
# and runs the system tests against it through QUORVEL_APP: damaged, hostile and many-channel
# files, later starts, devices that go away, every screen. The window tests come from the
# ordinary build (./build, or $QUORVEL_BUILD_DIR: run scripts/build.sh with
# -DQUORVEL_BUILD_TESTS=ON first).
#
#   scripts/asan-app.sh [gtest filter, default every system test but the crash handler's]
#
# The sanitized program is slower and keeps shadow memory, so a test may miss one of its time or
# memory bounds; the run is judged by the sanitizers' reports alone, written to
# <asan dir>/asan-app/. Fails when there is any report that scripts/asan-app.supp does not
# suppress. The crash handler's tests are left out: the sanitizer takes the signals they send.
set -uo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

filter="${1:-*Run.*:TourGui.*-CrashRun.*}"
dir="${QUORVEL_ASAN_DIR:-build-asan}"
tests_dir="${QUORVEL_BUILD_DIR:-build}/tests"

[ -x "$tests_dir/quorvel_gui_tests" ] || { echo "No window tests in $tests_dir: build with -DQUORVEL_BUILD_TESTS=ON first." >&2; exit 2; }

bash scripts/setup.sh || exit 1
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
mkdir -p "$dir"
flags="-fsanitize=address,undefined -fno-omit-frame-pointer"
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_BUILD_TESTS=OFF \
      -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
      > "$dir/configure.log" 2>&1 || { cat "$dir/configure.log"; exit 1; }
cmake --build "$dir" --target Quorvel -j "${QUORVEL_ASAN_BUILD_JOBS:-$(nproc)}" > "$dir/build.log" 2>&1 \
    || { tail -n 60 "$dir/build.log"; exit 1; }

app="$(find "$root/$dir/Quorvel_artefacts" -type f -name Quorvel -perm -u+x | head -n 1)"
reports="$root/$dir/asan-app"
rm -rf "$reports"
mkdir -p "$reports"

# Every process of the sanitized program writes its reports to files of its own (<kind>.<pid>).
# Some tests load a library of their own into the program ahead of the sanitizer's runtime.
export QUORVEL_APP="$app"
export ASAN_OPTIONS="log_path=$reports/asan halt_on_error=0 detect_leaks=1 verify_asan_link_order=0 ${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$root/scripts/asan-app.supp print_suppressions=0 ${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="log_path=$reports/ubsan print_stacktrace=1 halt_on_error=0 ${UBSAN_OPTIONS:-}"

echo "== System tests ($filter) against $app"
(cd "$tests_dir" && xvfb-run -a -s "-noreset -screen 0 1920x1080x24" ./quorvel_gui_tests \
    --gtest_filter="$filter" 2>&1 | grep -E '^\[ +(OK|FAILED|PASSED) ')

found=$(cat "$reports"/* 2> /dev/null | grep -cE '^==[0-9]+==ERROR: |runtime error: ' || true)
echo "== Sanitizers: $found report(s) in $(ls "$reports" | wc -l) file(s) in $reports"

if [ "$found" -gt 0 ]; then
    grep -h -A16 -E '^==[0-9]+==ERROR: |runtime error: ' "$reports"/* | head -n 200
    exit 1
fi
