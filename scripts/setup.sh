#!/usr/bin/env bash
# Installs every Debian package that building, testing and making test fixtures need.
# Safe to run again: it only calls apt-get when something is missing.
set -euo pipefail

packages=(
    # build
    build-essential cmake pkg-config ccache git
    juce-modules-source
    libtag1-dev libmpg123-dev libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
    libcurl4-openssl-dev libfreetype-dev libfontconfig1-dev libasound2-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
    fonts-roboto-unhinted fonts-jetbrains-mono
    # system faces for the characters the embedded ones lack: Japanese and emoji (the font tests)
    fonts-vlgothic fonts-symbola
    # tests and benchmarks
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    # fuzzing (clang with its sanitizer runtimes)
    clang libclang-rt-14-dev
    # test fixtures and the display for window tests
    sox ffmpeg mediainfo python3 python3-mutagen python3-numpy xvfb xauth
    # the update tests' own certificate authority
    openssl
    # sound and window rigs of the engine and system tests, references of the benchmarks
    libjack-jackd2-dev jackd2 alsa-utils xdotool x11-utils imagemagick libebur128-dev
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
