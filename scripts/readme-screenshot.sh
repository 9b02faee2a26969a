#!/usr/bin/env bash
# Makes the README's picture of the main window: builds the program and the tests, runs the
# screen tour (the real program under a virtual display on a JACK dummy server, with a BWF file
# made at test time) and keeps its shot of the waveform-with-spectrogram view as
# docs/main-window.png, reduced to 256 colours to stay small.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
build="${QUORVEL_BUILD_DIR:-build}"

bash scripts/build.sh -DQUORVEL_BUILD_TESTS=ON

shot="$root/$build/screenshots/TourGui_mixed.png"
rm -f "$shot"
xvfb-run -a -s "-noreset -screen 0 1920x1080x24" \
    "$root/$build/tests/quorvel_gui_tests" --gtest_filter='TourGui.StepsThroughEveryScreen'

mkdir -p docs
convert "$shot" -strip -colors 256 -define png:compression-level=9 docs/main-window.png
echo "docs/main-window.png: $(identify -format '%wx%h' docs/main-window.png), $(stat -c %s docs/main-window.png) bytes"
