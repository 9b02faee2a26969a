#!/usr/bin/env bash
# Builds the WAV reader's fuzz target (clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# into ./build-fuzz (or $QUORVEL_FUZZ_DIR), makes its seed corpus and fuzzes.
#
#   scripts/fuzz.sh [seconds] [processes]     default: 60 seconds, 1 process
#
# Fails on any crash, leak, timeout, out-of-memory or sanitizer report; the input that caused it
# is left in build-fuzz/artifacts/. Inputs that reach new code are kept in build-fuzz/corpus/ and
# seed the next run.
set -uo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
processes="${2:-1}"
dir="${QUORVEL_FUZZ_DIR:-build-fuzz}"

bash scripts/setup.sh || exit 1

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(pwd)}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
mkdir -p "$dir"
cmake -S fuzz -B "$dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ > "$dir/configure.log" 2>&1 \
    || { cat "$dir/configure.log"; exit 1; }
cmake --build "$dir" -j "${QUORVEL_FUZZ_BUILD_JOBS:-$(nproc)}" > "$dir/build.log" 2>&1 \
    || { tail -n 60 "$dir/build.log"; exit 1; }

rm -rf "$dir/seeds"
mkdir -p "$dir/seeds" "$dir/corpus" "$dir/artifacts"
/usr/bin/python3 fuzz/make_seeds.py "$dir/seeds" || exit 1

# Inputs that failed before are tried first: a finding stays a failure until it is mended.
if [ -n "$(ls -A "$dir/artifacts")" ]; then
    "$dir/wave_reader_fuzzer" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 "$dir"/artifacts/* > "$dir/replay.log" 2>&1 \
        || { echo "== An earlier finding in $dir/artifacts still fails:"; tail -n 60 "$dir/replay.log"; exit 1; }
fi

args=(-max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024
      -dict=fuzz/wave.dict -artifact_prefix="$dir/artifacts/" -print_final_stats=1)
if [ "$processes" -gt 1 ]; then
    args+=(-fork="$processes")
fi

echo "== Fuzzing the WAV reader for ${seconds} s ($(ls "$dir/seeds" | wc -l) seeds, $(ls "$dir/corpus" | wc -l) corpus inputs)"
findings_before=$(ls "$dir/artifacts" | wc -l)
"$dir/wave_reader_fuzzer" "${args[@]}" "$dir/corpus" "$dir/seeds" > "$dir/fuzz.log" 2>&1
status=$?
# With several processes libFuzzer goes on after a timeout or out-of-memory input; the input is
# still written to the artifacts.
findings=$(( $(ls "$dir/artifacts" | wc -l) - findings_before ))

# libFuzzer's summary: the last progress line, the run count and the final statistics.
grep -E "^#[0-9]+" "$dir/fuzz.log" | tail -n 1
grep -E "^Done [0-9]+ runs|^stat::" "$dir/fuzz.log"

if [ $status -ne 0 ] || [ $findings -gt 0 ] \
    || grep -qE "ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error:" "$dir/fuzz.log"; then
    echo "== Fuzzing found a fault (exit $status, $findings new inputs in $dir/artifacts):"
    ls -t "$dir/artifacts" | head -n "$(( findings > 0 ? findings : 1 ))"
    grep -nE "ERROR|runtime error|SUMMARY|Test unit written|artifact_prefix" "$dir/fuzz.log" | head -n 20
    tail -n 60 "$dir/fuzz.log"
    exit 1
fi
echo "== Fuzzing found nothing"
