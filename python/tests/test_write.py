# SPDX-License-Identifier: MIT
"""trelk.create and trelk.Writer: what is written reads back the same
through the library, through flitool dump and through Pillow's FLI reader."""

import numpy
import pytest
from PIL import Image, ImageSequence

import trelk
from conftest import Dump, widen_6bit


def pictures(count, height, width, seed=3):
    rng = numpy.random.default_rng(seed)
    frames = []
    for k in range(count):
        frame = numpy.zeros((height, width), numpy.uint8)
        frame[:, :] = rng.integers(0, 4, width)  # runs down each column
        frame[k:k + 7, 2 * k:2 * k + 9] = rng.integers(0, 256, (7, 9))  # a moving noisy square
        frames.append(frame)
    return frames


@pytest.mark.parametrize("name,size,frame_ms", [("a.flc", (37, 23), 40), ("b.fli", (200, 320), 70)])
def test_written_frames_read_back_alike(tmp_path, name, size, frame_ms):
    path = tmp_path / name
    frames = pictures(6, *size)
    rng = numpy.random.default_rng(8)
    palettes = rng.integers(0, 256, (6, 256, 3), numpy.uint8)
    trelk.create(path, frames, palettes, frame_ms=frame_ms)
    fli = name.endswith(".fli")
    # An FLI file keeps the top 6 bits of each level.
    shown = [widen_6bit(p >> 2) if fli else p for p in palettes]
    with trelk.open(path) as flic:
        assert (flic.variant, flic.width, flic.height, flic.frame_count) == (
            "FLI" if fli else "FLC", size[1], size[0], 6)
        assert flic.frame_ms == pytest.approx(frame_ms, abs=7 if fli else 0.5)
        for k, frame in enumerate(flic.play(passes=1)):
            numpy.testing.assert_array_equal(frame.pixels, frames[k % 6], err_msg=f"frame {k}")
            numpy.testing.assert_array_equal(frame.palette, shown[k % 6], err_msg=f"map {k}")
    records = Dump(path).records
    assert len(records) == 7  # and the ring frame
    for k, (pixels, palette) in enumerate(records):
        numpy.testing.assert_array_equal(pixels, frames[k % 6])
        numpy.testing.assert_array_equal(palette, shown[k % 6])
    with Image.open(path, formats=["FLI"]) as theirs:
        assert theirs.n_frames == 6
        for k, frame in enumerate(ImageSequence.Iterator(theirs)):
            numpy.testing.assert_array_equal(numpy.asarray(frame), frames[k])


def test_one_palette_for_all_short_palettes_and_strided_pictures(tmp_path):
    wide = numpy.arange(30 * 50, dtype=numpy.uint8).reshape(30, 50)
    frames = [wide[:, 10:40], wide[:, 5:35]]  # lines 50 bytes apart
    palette = [[255, 0, 0], [0, 255, 0], [0, 0, 255]]
    path = tmp_path / "strided.flc"
    trelk.create(path, frames, palette)
    with trelk.open(path) as flic:
        got = list(flic)
    numpy.testing.assert_array_equal(got[0].pixels, frames[0])
    numpy.testing.assert_array_equal(got[1].pixels, frames[1])
    expected = numpy.zeros((256, 3), numpy.uint8)
    expected[:3] = palette
    numpy.testing.assert_array_equal(got[1].palette, expected)


def test_a_failed_write_keeps_what_was_there(tmp_path):
    path = tmp_path / "kept.flc"
    path.write_bytes(b"precious")
    with pytest.raises(RuntimeError):
        with trelk.Writer(path, 8, 8) as writer:
            writer.add(numpy.zeros((8, 8), numpy.uint8), numpy.zeros((256, 3), numpy.uint8))
            raise RuntimeError("the caller gave up")
    assert path.read_bytes() == b"precious"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["kept.flc"]


@pytest.mark.parametrize("call,error", [
    (lambda p: trelk.create(p, [numpy.zeros((4, 4))], numpy.zeros((257, 3))), ValueError),
    (lambda p: trelk.create(p, [numpy.full((4, 4), 256)], numpy.zeros((256, 3))), ValueError),
    (lambda p: trelk.create(p, [numpy.zeros((4, 4)), numpy.zeros((4, 5))], numpy.zeros((256, 3))), ValueError),
    (lambda p: trelk.create(p, [], numpy.zeros((256, 3))), ValueError),
    (lambda p: trelk.create(p.with_suffix(".fli"), [numpy.zeros((4, 4))], numpy.zeros((256, 3))), trelk.Error),
    (lambda p: trelk.create(p.parent / "none" / "x.flc", [numpy.zeros((4, 4))], numpy.zeros((256, 3))),
     trelk.Error),
])
def test_wrong_writes_are_refused_and_leave_nothing(tmp_path, call, error):
    with pytest.raises(error):
        call(tmp_path / "out.flc")
    assert list(tmp_path.iterdir()) == []
