#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that building and testing TRELK needs, if any are missing.
set -euo pipefail
packages=(
    build-essential cmake pkg-config ccache clang libclang-rt-14-dev
    libsdl2-dev libgtest-dev googletest libbenchmark-dev
    libpng-dev libgif-dev libimagequant-dev libsndfile1-dev libjpeg62-turbo-dev libsoxr-dev
    ffmpeg libavcodec-dev libavformat-dev libavutil-dev libswscale-dev sox
    xvfb xauth imagemagick x11-utils xdotool
    clang-format clang-tidy
    groff man-db bash-completion zsh fish
    shared-mime-info libglib2.0-bin desktop-file-utils appstream librsvg2-bin
    dpkg-dev lintian abigail-tools doxygen
    python3 python3-pil python3-numpy python3-pytest python3-venv python3-pip python3-setuptools python3-wheel bsdutils
    emscripten chromium nodejs
    pulseaudio pulseaudio-utils pipewire pipewire-bin pipewire-pulse wireplumber dbus
)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
# npm comes with some builds of nodejs; Debian's own is a package of its own.
command -v npm >/dev/null || missing+=(npm)
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
