#!/usr/bin/env bash
# Builds the program where needed and starts it; a file given here is opened.
#
# A warm start does only what is needed: the packages are checked when there is no build yet or
# the package list (scripts/setup.sh) changed since the last check, CMake configures only a
# missing build (the build itself notices changed CMake files), and only the program's own
# target is brought up to date. A build the test command configured with its tests keeps them.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

# Paths are resolved against the folder the command was started from.
args=()
for a in "$@"; do
    if [ -e "$a" ]; then args+=("$(realpath "$a")"); else args+=("$a"); fi
done

build_dir="$here/${QUORVEL_BUILD_DIR:-build}"
cache="$build_dir/CMakeCache.txt"
packages_checked="$build_dir/packages-checked.stamp"
mkdir -p "$build_dir"

if [ ! -f "$cache" ] || [ ! -f "$packages_checked" ] || [ "$here/scripts/setup.sh" -nt "$packages_checked" ]; then
    bash "$here/scripts/setup.sh"
    touch "$packages_checked"
fi

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}"
# Builds of the same sources in other folders share the cache.
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"

if [ ! -f "$cache" ]; then
    cmake -S "$here" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_BUILD_TESTS=OFF > "$build_dir/configure.log" 2>&1 \
        || { cat "$build_dir/configure.log"; exit 1; }
fi

cmake --build "$build_dir" --target Quorvel -j "${QUORVEL_BUILD_JOBS:-$(nproc)}"
exec "$build_dir/Quorvel_artefacts/RelWithDebInfo/Quorvel" "${args[@]}"
