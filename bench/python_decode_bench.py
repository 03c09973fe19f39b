#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Frames a second of trelk.open beside Pillow's own FLI reader, on the same
640 x 480 FLC files, in one run.

    TRELK_LIBRARY=build/lib/libtrelk.so.0 /usr/bin/python3 bench/python_decode_bench.py \\
        [--flitool build/tools/flitool] [--work /tmp/trelk-python-bench] [--runs 7] [--cpus 1]

The FLC files are made once by flitool make from 120 frames of ffmpeg's
testsrc2 (small changes from frame to frame) and mandelbrot (every pixel
changes), each on one palette. Each run is a new process that decodes every frame of a
few passes: trelk.open stepping through the frames (the picture as a view of the
library's own, and again as a copy), our Pillow plugin, and Pillow's FLI
reader (seek and load, mode P). The readers take turns, run after run, so
that a change in the machine's load falls on all of them; the figure is the
CPU time (user + system) of the decoding alone, measured in the child, as
frames a second, median and range, with the load average before and after.
"""

import argparse
import os
import pathlib
import resource
import statistics
import subprocess
import sys

# Each reader's child: set up, then PASSES passes over every frame, timed
# inside the child (process CPU time), so that starting Python and importing
# NumPy and Pillow stay out of the figure.
READERS = {
    "trelk.open, views": ("import trelk", """
with trelk.open(PATH) as flic:
    for _ in flic.frames(copy=False):
        pass
"""),
    "trelk.open, copies": ("import trelk", """
with trelk.open(PATH) as flic:
    for _ in flic.frames():
        pass
"""),
    "Pillow through trelk.pillow": ("from PIL import Image\nimport trelk.pillow\ntrelk.pillow.register()", """
with Image.open(PATH, formats=["TRELK"]) as image:
    for k in range(image.n_frames):
        image.seek(k)
        image.load()
"""),
    "Pillow's own FLI reader": ("from PIL import Image", """
with Image.open(PATH, formats=["FLI"]) as image:
    for k in range(image.n_frames):
        image.seek(k)
        image.load()
"""),
}
CHILD = """
import time
{setup}
PATH = {path!r}
start = time.process_time()
for _ in range({passes}):
{body}
print(time.process_time() - start)
"""


def make_input(flitool, work, pattern, frames):
    path = work / f"{pattern}-640x480.flc"
    if path.exists():
        return path
    pictures = work / pattern
    pictures.mkdir(parents=True, exist_ok=True)
    source = f"{pattern}=size=640x480:rate=25,trim=end_frame={frames}"
    palette = work / f"{pattern}-palette.png"
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source, "-vf", "palettegen", palette],
                   check=True)
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source, "-i", palette, "-lavfi",
                    "[0][1]paletteuse=dither=none", "-pix_fmt", "pal8", pictures / "f%03d.png"], check=True)
    subprocess.run([flitool, "make", "--delay-ms", "40", path, *sorted(pictures.glob("f*.png"))], check=True,
                   stdout=subprocess.DEVNULL)
    return path


def child_cpu_seconds(setup, body, path, passes, cpus):
    body = "\n".join("    " + line for line in body.strip().splitlines())
    code = CHILD.format(setup=setup, path=str(path), passes=passes, body=body)
    out = subprocess.run(["taskset", "-c", cpus, sys.executable, "-c", code], check=True, capture_output=True,
                         text=True).stdout
    return float(out) / passes


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--flitool", default="build/tools/flitool")
    parser.add_argument("--work", default="/tmp/trelk-python-bench")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--frames", type=int, default=120)
    parser.add_argument("--patterns", nargs="+", default=["testsrc2", "mandelbrot"],
                        help="ffmpeg's test sources the FLC files are made from")
    parser.add_argument("--passes", type=int, default=3, help="passes over the file in each run")
    parser.add_argument("--cpus", default="1")
    arguments = parser.parse_args()
    work = pathlib.Path(arguments.work)
    work.mkdir(parents=True, exist_ok=True)
    for pattern in arguments.patterns:
        measure(make_input(arguments.flitool, work, pattern, arguments.frames), arguments)


def measure(path, arguments):
    frames = arguments.frames
    load_before = os.getloadavg()
    spent = {name: [] for name in READERS}
    for _ in range(arguments.runs):
        for name, (setup, body) in READERS.items():
            spent[name].append(child_cpu_seconds(setup, body, path, arguments.passes, arguments.cpus))
    load_after = os.getloadavg()
    print(f"{path.name}: {frames} frames of 640 x 480, {arguments.runs} runs each in turn on CPUs {arguments.cpus}")
    print(f"load average before {load_before[0]:.2f} {load_before[1]:.2f} {load_before[2]:.2f}, "
          f"after {load_after[0]:.2f} {load_after[1]:.2f} {load_after[2]:.2f}")
    print()
    print("| reader | frames a second, median (range) | CPU ms a pass, median (range) |")
    print("| --- | --- | --- |")
    for name, seconds in spent.items():
        rates = sorted(frames / s for s in seconds)
        ms = sorted(1000 * s for s in seconds)
        print(f"| {name} | {statistics.median(rates):.0f} ({rates[0]:.0f}-{rates[-1]:.0f}) | "
              f"{statistics.median(ms):.1f} ({ms[0]:.1f}-{ms[-1]:.1f}) |")
    print()


if __name__ == "__main__":
    main()
