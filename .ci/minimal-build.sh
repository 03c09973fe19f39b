#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# CI: trelk builds with SDL2, libsoxr (the voice's resampler) and a compiler
# alone. pkg-config is shown those two files only, and CMake is told that GoogleTest, Google Benchmark and giflib
# are absent, as on a machine without them: configuring must say what it
# leaves out, and trelk must still build.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-minimal
rm -rf "$build"
mkdir -p "$build/pkgconfig"
for module in sdl2 soxr; do
    cp "$(pkg-config --variable=pcfiledir "$module")/$module.pc" "$build/pkgconfig/"
done
PKG_CONFIG_LIBDIR="$PWD/$build/pkgconfig" cmake -S . -B "$build" -DTRELK_WERROR=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
    -DGIFLIB_INCLUDE_DIR=GIFLIB_INCLUDE_DIR-NOTFOUND -DGIFLIB_LIBRARY=GIFLIB_LIBRARY-NOTFOUND | tee "$build/configure.log"
for left_out in "flitool is not built" "Tests are skipped" "Benchmarks are skipped"; do
    grep -q "$left_out" "$build/configure.log" || { echo "configure did not say: $left_out"; exit 1; }
done
cmake --build "$build" -j"$(nproc)" --target trelk
[ -x "$build/player/trelk" ] || { echo "trelk was not built"; exit 1; }
echo "trelk builds with SDL2 and libsoxr alone"
