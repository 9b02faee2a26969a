#!/usr/bin/env bash
# ThreadSanitizer over the started program: builds the program itself with -fsanitize=thread in a
# folder of its own (./build-tsan, or $QUORVEL_TSAN_DIR) and drives it along the main road of the
# system tests: files opened from the command line and handed over by later starts, played with
# looping on, every view shown, the speed stepped up and down, the program closed. The window
# tests come from the ordinary build (./build, or $QUORVEL_BUILD_DIR: run scripts/build.sh with
# -DQUORVEL_BUILD_TESTS=ON first) and start the sanitized program through QUORVEL_APP; the soak
# script (bench/soak.sh) steps the speed and the views.
#
#   scripts/tsan-app.sh [soak seconds, default 60]
#
# The sanitized program is several times slower and keeps shadow memory, so a test may miss one
# of its time limits and the soak's bound on memory growth does not hold; the run is judged by
# the sanitizer's reports alone, written to <tsan dir>/tsan-app/ (with the suppressions each
# process matched). Fails when there is any report that scripts/tsan.supp does not suppress.
set -uo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

soak_seconds="${1:-60}"
dir="${QUORVEL_TSAN_DIR:-build-tsan}"
tests_dir="${QUORVEL_BUILD_DIR:-build}/tests"

[ -x "$tests_dir/quorvel_gui_tests" ] || { echo "No window tests in $tests_dir: build with -DQUORVEL_BUILD_TESTS=ON first." >&2; exit 2; }

bash scripts/tsan-build.sh Quorvel || exit 1

app="$(find "$root/$dir/Quorvel_artefacts" -type f -name Quorvel -perm -u+x | head -n 1)"
reports="$root/$dir/tsan-app"
rm -rf "$reports"
mkdir -p "$reports"

# Every process of the sanitized program writes its reports to a file of its own (report.<pid>).
export QUORVEL_APP="$app"
export TSAN_OPTIONS="log_path=$reports/report suppressions=$root/scripts/tsan.supp print_suppressions=1 second_deadlock_stack=1 history_size=7 halt_on_error=0 ${TSAN_OPTIONS:-}"

echo "== The main road's system tests against $app"
(cd "$tests_dir" && xvfb-run -a -s "-noreset -screen 0 1920x1080x24" ./quorvel_gui_tests \
    --gtest_filter='PlaybackRun.*:HandOffRun.*:TourGui.*' 2>&1 | grep -E '^\[ +(OK|FAILED|PASSED) ')
echo "== Soak: looped playback with speed and view changes for $soak_seconds s"
bash bench/soak.sh "$soak_seconds" 2>&1 | grep -E '^(Soak|SOAK|No answer)'

# A report file holds one or more reports, each opened by a WARNING line.
found=$(cat "$reports"/report.* 2> /dev/null | grep -c '^WARNING: ThreadSanitizer' || true)
suppressed=$(cat "$reports"/report.* 2> /dev/null | awk '/^ *[0-9]+ race:/ { n += $1 } END { print n + 0 }')
echo "== ThreadSanitizer: $found report(s), $suppressed suppressed, in $(ls "$reports" | wc -l) file(s) in $reports"

if [ "$found" -gt 0 ]; then
    grep -h -A12 '^WARNING: ThreadSanitizer' "$reports"/report.* | head -n 200
    exit 1
fi
