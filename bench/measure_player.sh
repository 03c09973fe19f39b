#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Measures trelk on the bundled demo: time from start to the first sound and
# to the first frame shown, peak memory and CPU over a whole run, with SDL's
# dummy drivers and in a window on a virtual X server.
# usage: bench/measure_player.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
cmake --build "$build" -j2 --target trelk flitool trelk_startup >/dev/null 2>&1
demo="$build/demo"
"$build/tools/flitool" demo "$demo" >/dev/null
files=("$demo/demo.fli" "$demo/demo.voc")
time_format="  whole run of the real binary: %e s, CPU %U s user + %S s system = %P of one core, peak memory %M KB"

echo "== SDL dummy video and audio drivers"
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$build/bench/trelk_startup" "${files[@]}" | sed 's/^/  /'
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy /usr/bin/time -f "$time_format" "$build/player/trelk" "${files[@]}"

echo "== headless display (nothing drawn), dummy audio"
TRELK_DISPLAY=headless SDL_AUDIODRIVER=dummy /usr/bin/time -f "$time_format" "$build/player/trelk" "${files[@]}"

if command -v xvfb-run >/dev/null; then
    for mode in "" --windowed; do
        echo "== X window on Xvfb ${mode:-(full-screen)}, dummy audio"
        xvfb-run -a -s "-screen 0 1280x800x24" env SDL_AUDIODRIVER=dummy \
            "$build/bench/trelk_startup" $mode "${files[@]}" | sed 's/^/  /'
    done
    xvfb-run -a -s "-screen 0 1280x800x24" env SDL_AUDIODRIVER=dummy \
        /usr/bin/time -f "$time_format" "$build/player/trelk" "${files[@]}"
    # Without a window manager SDL waits out its timeout for the full-screen
    # request; a desktop answers at once. openbox stands in for one.
    if command -v openbox >/dev/null; then
        echo "== X window on Xvfb (full-screen) under a window manager (openbox), dummy audio"
        xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
            openbox >/dev/null 2>&1 & manager=$!
            sleep 1
            SDL_AUDIODRIVER=dummy "$@"
            kill "$manager"' _ "$build/bench/trelk_startup" "${files[@]}" | sed 's/^/  /'
    fi
fi
