#!/bin/sh
# SPDX-License-Identifier: MIT
# pip's install of the module from a copy of the checkout, as a user would
# make it: Debian's Python, a virtual environment that sees the system's
# NumPy and Pillow, no build isolation and no package index, so that nothing
# is downloaded. The installed module then reads a written animation through
# Pillow, from away from the source.
#     install_test.sh LIBRARY     (the built libtrelk.so.0)
set -eu
library="$1"
source="$(cd "$(dirname "$0")/.." && pwd)"
temp="$(mktemp -d "${TMPDIR:-/tmp}/trelk-python-install.XXXXXX")"
trap 'rm -rf "$temp"' EXIT
# The copy keeps pip's build folders out of the checkout.
mkdir "$temp/source"
cp -R "$source/pyproject.toml" "$source/README.md" "$source/trelk" "$temp/source/"
/usr/bin/python3 -m venv --system-site-packages "$temp/venv"
"$temp/venv/bin/pip" install --quiet --no-build-isolation --no-index --no-cache-dir "$temp/source"
cd "$temp"
TRELK_LIBRARY="$library" PYTHONDONTWRITEBYTECODE=1 "$temp/venv/bin/python" - <<'CHECK'
import os
import numpy
import trelk
from PIL import Image

assert trelk.__file__.startswith(os.path.realpath("venv")), trelk.__file__
frames = [numpy.full((30, 40), k, numpy.uint8) for k in range(3)]
palette = numpy.repeat(numpy.arange(256, dtype=numpy.uint8)[:, None], 3, axis=1)
trelk.create("x.flc", frames, palette, frame_ms=20)
trelk.pillow.register()
image = Image.open("x.flc")
assert (image.format, image.n_frames, image.size, image.info["duration"]) == ("TRELK", 3, (40, 30), 20), image.info
image.seek(2)
assert numpy.asarray(image.convert("L")).tolist() == frames[2].tolist()
print("installed:", trelk.__file__, "reads", image.n_frames, "frames")
CHECK
