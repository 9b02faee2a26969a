#!/usr/bin/env bash
# Builds one target with ThreadSanitizer into ./build-tsan (or $QUORVEL_TSAN_DIR), tests on, for
# scripts/tsan.sh and scripts/tsan-app.sh.
#
#   scripts/tsan-build.sh <target>
set -uo pipefail
cd "$(dirname "$0")/.."

target="$1"
dir="${QUORVEL_TSAN_DIR:-build-tsan}"

bash scripts/setup.sh || exit 1

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(pwd)}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
mkdir -p "$dir"
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_BUILD_TESTS=ON \
      -DCMAKE_C_FLAGS="-fsanitize=thread" -DCMAKE_CXX_FLAGS="-fsanitize=thread" \
      -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" > "$dir/configure.log" 2>&1 \
    || { cat "$dir/configure.log"; exit 1; }
cmake --build "$dir" --target "$target" -j "${QUORVEL_TSAN_BUILD_JOBS:-$(nproc)}" > "$dir/build-$target.log" 2>&1 \
    || { tail -n 60 "$dir/build-$target.log"; exit 1; }
