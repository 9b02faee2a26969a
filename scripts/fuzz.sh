#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) into
# ./build-fuzz (or $QUORVEL_FUZZ_DIR), makes each target's seed corpus and fuzzes the targets one
# after another.
#
#   scripts/fuzz.sh [seconds] [processes] [target ...]
#
# Targets: wave_reader (the WAV reader), other_formats (MP3, FLAC, Ogg Vorbis and AIFF files with
# their tags, metadata processing and XML export), mixer_state (the mixer state text), hand_over
# (a later start's message), update_reply (a reply of the update server), settings_file (the
# settings file and the XML values read from it); all of them by default. Seconds per target: by
# default 60 for the WAV reader and 25 for each of the others; a number given here holds for every
# target. One process by default.
#
# Fails on any crash, leak, timeout, out-of-memory or sanitizer report; the input that caused it
# is left in build-fuzz/<target>/artifacts/. Leaks of system libraries that fuzz/leak_suppressions.txt
# names (with the reason for each) are not reported. Inputs that reach new code are kept in
# build-fuzz/<target>/corpus/ and seed the next run.
set -uo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-}"
processes="${2:-1}"
shift $(( $# > 2 ? 2 : $# ))
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(wave_reader other_formats mixer_state hand_over update_reply settings_file)
dir="${QUORVEL_FUZZ_DIR:-build-fuzz}"

bash scripts/setup.sh || exit 1

# Only a library's own leaks are left out, each with its reason in the file; any LSAN_OPTIONS given
# still hold.
export LSAN_OPTIONS="suppressions=$(pwd)/fuzz/leak_suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(pwd)}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
mkdir -p "$dir"
cmake -S fuzz -B "$dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ > "$dir/configure.log" 2>&1 \
    || { cat "$dir/configure.log"; exit 1; }
cmake --build "$dir" -j "${QUORVEL_FUZZ_BUILD_JOBS:-$(nproc)}" --target "${targets[@]/%/_fuzzer}" > "$dir/build.log" 2>&1 \
    || { tail -n 60 "$dir/build.log"; exit 1; }

# What each target's inputs may hold: the longest input, and the dictionary of tokens.
max_length() {
    case "$1" in
        mixer_state|hand_over|update_reply) echo 4096 ;;
        *) echo 16384 ;;
    esac
}

fuzz_target() {
    local target="$1" time="$2"
    local work="$dir/$target" program="$dir/${target}_fuzzer"

    rm -rf "$work/seeds" "$work/tmp"
    mkdir -p "$work/seeds" "$work/corpus" "$work/artifacts" "$work/tmp"
    /usr/bin/python3 fuzz/make_seeds.py "$target" "$work/seeds" || return 1

    # Files a target writes go to a folder of the run's own.
    export TMPDIR="$(cd "$work/tmp" && pwd)"

    # Inputs that failed before are tried first: a finding stays a failure until it is mended.
    if [ -n "$(ls -A "$work/artifacts")" ]; then
        "$program" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 "$work"/artifacts/* > "$work/replay.log" 2>&1 \
            || { echo "== An earlier finding in $work/artifacts still fails:"; tail -n 60 "$work/replay.log"; return 1; }
    fi

    local args=(-max_total_time="$time" -max_len="$(max_length "$target")" -timeout=10 -rss_limit_mb=2048
                -malloc_limit_mb=1024 -artifact_prefix="$work/artifacts/" -print_final_stats=1)
    [ -f "fuzz/$target.dict" ] && args+=(-dict="fuzz/$target.dict")
    [ "$processes" -gt 1 ] && args+=(-fork="$processes")

    echo "== Fuzzing $target for ${time} s ($(ls "$work/seeds" | wc -l) seeds, $(ls "$work/corpus" | wc -l) corpus inputs)"
    local findings_before status findings
    findings_before=$(ls "$work/artifacts" | wc -l)
    "$program" "${args[@]}" "$work/corpus" "$work/seeds" > "$work/fuzz.log" 2>&1
    status=$?
    # With several processes libFuzzer goes on after a timeout or out-of-memory input; the input is
    # still written to the artifacts.
    findings=$(( $(ls "$work/artifacts" | wc -l) - findings_before ))

    # libFuzzer's summary: the last progress line, the run count and the final statistics.
    grep -E "^#[0-9]+" "$work/fuzz.log" | tail -n 1
    grep -E "^Done [0-9]+ runs|^stat::" "$work/fuzz.log"

    if [ $status -ne 0 ] || [ $findings -gt 0 ] \
        || grep -qE "ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error:" "$work/fuzz.log"; then
        echo "== Fuzzing $target found a fault (exit $status, $findings new inputs in $work/artifacts):"
        ls -t "$work/artifacts" | head -n "$(( findings > 0 ? findings : 1 ))"
        grep -nE "ERROR|runtime error|SUMMARY|Test unit written|artifact_prefix" "$work/fuzz.log" | head -n 20
        tail -n 60 "$work/fuzz.log"
        return 1
    fi

    echo "== Fuzzing $target found nothing"
}

status=0
for target in "${targets[@]}"; do
    if [ -n "$seconds" ]; then
        time="$seconds"
    elif [ "$target" = wave_reader ]; then
        time=60
    else
        time=25
    fi

    fuzz_target "$target" "$time" || status=1
done
exit $status
