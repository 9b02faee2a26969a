#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks into ./build-bench (or $QUORVEL_BENCH_DIR), runs
# every benchmark program of bench/ and prints one table: for each benchmark our figure, the
# outside reference measured in the same run, their ratio and the goal where there is one.
#
#   scripts/bench.sh          the most telling cases (a few minutes)
#   scripts/bench.sh --full   every case of every benchmark, with their own run times
#
# It also measures the started program's CPU, idle with its window open and while playing, against
# mpv on the same JACK dummy server and virtual display (bench/whole_program.sh), and times a
# whole process that opens a file with 8192 cue points and prints all its metadata against
# `mediainfo -f` (both installed here when missing).
#
# The short run leaves out some cases: the WAV reader decodes three of its six files (16 and
# 24-bit stereo and the 207 MB 24-bit 8-channel file), the metadata benchmark opens files of 1024
# and 16384 cue points only (without the processing-only variants), and the playback chain runs at
# high resampling quality only. Everything else runs as the benchmark itself defines it.
#
# The JSON results, each program's own output and the table (table.md) stay in
# build-bench/results/. Figures depend on the machine and on what else runs on it.
set -uo pipefail
cd "$(dirname "$0")/.."

full=0
case "${1:-}" in
    --full) full=1 ;;
    "") ;;
    *) echo "usage: scripts/bench.sh [--full]" >&2; exit 2 ;;
esac

bash scripts/setup.sh || exit 1

# The outside references of the whole-program and metadata rows; the program never uses them.
bench_packages=(mpv mediainfo)
missing=()
for p in "${bench_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2> /dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq \
        && DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" \
        || exit 1
fi

dir="${QUORVEL_BENCH_DIR:-build-bench}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(pwd)}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"

# Every *Bench.cpp is one program (bench/CMakeLists.txt).
programs=()
for source in bench/*Bench.cpp; do
    programs+=("$(basename "$source" .cpp)")
done

echo "== Building ${programs[*]} into $dir"
mkdir -p "$dir"
# The same optimisation as the program's own build (scripts/build.sh).
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_BUILD_BENCH=ON > "$dir/configure.log" 2>&1 \
    || { cat "$dir/configure.log"; exit 1; }
cmake --build "$dir" -j "${QUORVEL_BUILD_JOBS:-$(nproc)}" --target "${programs[@]}" Quorvel > "$dir/build.log" 2>&1 \
    || { tail -n 60 "$dir/build.log"; exit 1; }

results="$dir/results"
rm -rf "$results"
mkdir -p "$results"

# The arguments of the short run per program.
short_arguments() {
    case "$1" in
        WaveReaderBench) echo "--benchmark_filter=Reader/(0|1|4)/" ;;
        MetadataProcessBench) echo "--benchmark_filter=(BM_OpenAndProcess/(1024|16384)$|BM_WholeProcess) --benchmark_min_time=2" ;;
        PlaybackChainBench) echo "--benchmark_filter=(chain/.*/hq:1|callback)" ;;
    esac
}

status=0
for program in "${programs[@]}"; do
    arguments=()
    [ "$full" -eq 0 ] && read -r -a arguments <<< "$(short_arguments "$program")"
    start=$SECONDS
    printf '== %-22s' "$program"

    if "$dir/bench/$program" "${arguments[@]}" --benchmark_out="$results/$program.json" \
           --benchmark_out_format=json > "$results/$program.log" 2>&1; then
        echo " $((SECONDS - start)) s"
    else
        echo " failed after $((SECONDS - start)) s; its output: $results/$program.log"
        status=1
    fi
done

# The started program against mpv: a display and a JACK server of its own, runs in pairs.
start=$SECONDS
printf '== %-22s' "WholeProgramBench"
app="$(find "$dir/Quorvel_artefacts" -type f -name Quorvel -perm -u+x 2> /dev/null | head -n 1)"
pairs=3
[ "$full" -eq 1 ] && pairs=5
if QUORVEL_APP="$app" bash bench/whole_program.sh "$results" "$pairs" > "$results/WholeProgramBench.out" 2>&1; then
    echo " $((SECONDS - start)) s"
else
    echo " failed after $((SECONDS - start)) s; its output: $results/WholeProgramBench.out"
    status=1
fi

echo
/usr/bin/python3 scripts/bench_table.py "$results" | tee "$results/table.md"
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
echo "Cores available to this run: $(nproc). Results: $results/"
exit $status
