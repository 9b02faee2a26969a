#!/usr/bin/env bash
# Installs what is missing, then configures and builds into ./build (or $QUORVEL_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build_dir="${QUORVEL_BUILD_DIR:-build}"
mkdir -p "$build_dir"
# scripts/run.sh checks the packages again only when the package list changes after this.
touch "$build_dir/packages-checked.stamp"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(pwd)}"
# Builds of the same sources in other folders share the cache.
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
mkdir -p "$build_dir"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" > "$build_dir/configure.log" 2>&1 \
    || { cat "$build_dir/configure.log"; exit 1; }
cmake --build "$build_dir" -j "${QUORVEL_BUILD_JOBS:-$(nproc)}"
