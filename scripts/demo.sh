#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds trelk and flitool, makes the bundled demo
# and plays it. Extra arguments go to trelk's environment as NAME=VALUE
# (e.g. SDL_VIDEODRIVER=dummy to play it without a window).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DTRELK_WERROR=ON
cmake --build build -j"$(nproc)" --target trelk flitool
build/tools/flitool demo build/demo
echo "Playing the demo: Escape or closing the window stops it; F11 or Alt+Enter toggles full-screen."
env "$@" build/player/trelk build/demo/demo.fli build/demo/demo.voc
