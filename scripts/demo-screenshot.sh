#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Takes docs/demo.png: the demo playing full-screen on a virtual 4:3 X
# screen, photographed a few seconds in. Needs a build (scripts/demo.sh or
# scripts/test.sh makes one) and Xvfb with ImageMagick.
# usage: scripts/demo-screenshot.sh [BUILD_DIR] [SECONDS_IN]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
seconds="${2:-2.5}"
"$build/tools/flitool" demo "$build/demo" >/dev/null
mkdir -p docs
xvfb-run -a -s "-screen 0 960x720x24" bash -c '
    SDL_AUDIODRIVER=dummy "$1/player/trelk" "$1/demo/demo.fli" "$1/demo/demo.voc" &
    sleep "$2"
    import -window root docs/demo.png
    wait' _ "$build" "$seconds"
echo "wrote docs/demo.png"
