#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# libtrelk installed under ROOT (a staging folder's usr, or /usr), used as an
# outside program would: the library exports the API alone, under its
# soname and without SDL; the examples build with pkg-config alone and with
# CMake's find_package(trelk), and run on the demo made by ROOT's flitool.
# usage: packaging/tests/check-libtrelk.sh ROOT
set -euo pipefail
cd "$(dirname "$0")/../.."
root="$1"
work="$(mktemp -d "${TMPDIR:-/tmp}/trelk-libcheck-XXXXXX")"
trap 'rm -rf "$work"' EXIT
library="$( (ls "$root"/lib/*/libtrelk.so.0 "$root"/lib/libtrelk.so.0 2>/dev/null || true) | head -n 1)"
[ -n "$library" ] || { echo "no libtrelk.so.0 under $root/lib"; exit 1; }
libdir="$(dirname "$library")"

exported="$(nm -D --defined-only "$library" | awk '$2 != "A" { print $3 }' | sed 's/@.*//')"
others="$(grep -v '^trelk_' <<<"$exported" || true)"
[ -z "$others" ] || { echo "$library exports more than the API:"; echo "$others"; exit 1; }
for call in trelk_flic_open_path trelk_flic_next trelk_flic_create trelk_voc_render trelk_status_text; do
    grep -qx "$call" <<<"$exported" || { echo "$library does not export $call"; exit 1; }
done
readelf -d "$library" | grep -q 'SONAME.*\[libtrelk\.so\.0\]' || { echo "$library has no soname libtrelk.so.0"; exit 1; }
if readelf -d "$library" | grep -q 'NEEDED.*SDL'; then echo "$library needs SDL"; exit 1; fi
echo "$library: the API alone, soname libtrelk.so.0, no SDL"

# The demo to run the examples on.
"$root/bin/flitool" demo "$work/demo" >/dev/null
export PKG_CONFIG_PATH="$libdir/pkgconfig"
if [ "$root" != /usr ]; then export LD_LIBRARY_PATH="$libdir"; fi

# Each example's frames and sound against flitool's: the PNG frames of the
# demo against flitool export's, pixel for pixel; the WAV file's header.
"$root/bin/flitool" export "$work/demo/demo.fli" "$work/frames" >/dev/null
run_examples() {
    local folder="$1"
    "$folder/voc_to_wav" "$work/demo/demo.voc" "$folder/demo.wav" 22050 >/dev/null
    [ "$(head -c 4 "$folder/demo.wav")" = RIFF ] || { echo "$folder/voc_to_wav wrote no WAV file"; exit 1; }
    mkdir "$folder/frames"
    "$folder/flic_to_png" "$work/demo/demo.fli" "$folder/frames" >/dev/null
    python3 - "$work/frames" "$folder/frames" <<'PYTHON'
import os, sys
from PIL import Image
ours, theirs = sys.argv[1], sys.argv[2]
names = sorted(os.listdir(theirs))
exported = sorted(n for n in os.listdir(ours) if n.endswith(".png"))
assert len(names) == len(exported) > 0, (len(names), len(exported))
for mine, flitools in zip(names, exported):
    a = Image.open(os.path.join(theirs, mine)).convert("RGB")
    b = Image.open(os.path.join(ours, flitools)).convert("RGB")
    assert a.size == b.size and a.tobytes() == b.tobytes(), (mine, flitools)
PYTHON
}

echo "== examples built with pkg-config alone"
mkdir "$work/pc"
for example in examples/*.c; do
    name="$(basename "$example" .c)"
    # The FLIC example writes PNG files with libpng.
    packages=(trelk)
    [ "$name" = flic_to_png ] && packages+=(libpng)
    # shellcheck disable=SC2046 # the flags are words
    cc -std=c99 -Wall -Wextra -Werror "$example" -o "$work/pc/$name" $(pkg-config --cflags --libs "${packages[@]}")
done
run_examples "$work/pc"

echo "== examples built with CMake's find_package(trelk)"
mkdir "$work/cmake"
cat >"$work/cmake/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.16)
project(trelk_examples C)
find_package(trelk 0.9 REQUIRED)
find_package(PNG REQUIRED)
foreach(example voc_to_wav flic_to_png)
    add_executable(\${example} $PWD/examples/\${example}.c)
    target_link_libraries(\${example} PRIVATE trelk::trelk PNG::PNG)
endforeach()
CMAKE
cmake -S "$work/cmake" -B "$work/cmake/build" -DCMAKE_PREFIX_PATH="$root" >/dev/null
cmake --build "$work/cmake/build" >/dev/null
run_examples "$work/cmake/build"
echo "libtrelk under $root: examples built with pkg-config and with CMake, and run"
