#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Measures flitool play: time to the first frame and the cost of a 640 x 480
# FLC at 14 frames a second, on SDL's dummy drivers and in a window on a
# virtual X server (whose own drawing is not counted: it is another process).
# usage: bench/measure_play.sh [BUILD_DIR] [SECONDS]   (default: build 10)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
seconds="${2:-10}"
cmake --build "$build" -j2 --target flitool play_measure >/dev/null
echo "== SDL dummy video driver"
SDL_VIDEODRIVER=dummy "$build/bench/play_measure" "$seconds" | sed 's/^/  /'
if command -v xvfb-run >/dev/null; then
    echo "== X window on Xvfb"
    xvfb-run -a -s "-screen 0 1280x1024x24" env SDL_VIDEODRIVER=x11 "$build/bench/play_measure" "$seconds" |
        sed 's/^/  /'
fi
