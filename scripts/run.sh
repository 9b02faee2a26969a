#!/usr/bin/env bash
# Builds the program and starts it; a file given here is opened.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

# Paths are resolved against the folder the command was started from.
args=()
for a in "$@"; do
    if [ -e "$a" ]; then args+=("$(realpath "$a")"); else args+=("$a"); fi
done

bash "$here/scripts/build.sh" -DQUORVEL_BUILD_TESTS=OFF
exec "$here/${QUORVEL_BUILD_DIR:-build}/Quorvel_artefacts/RelWithDebInfo/Quorvel" "${args[@]}"
