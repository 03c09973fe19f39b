# SPDX-License-Identifier: MIT
"""The Pillow plugin: against the library itself, against Pillow's own FLI
reader on the same files, and through Pillow's GIF writer and ImageSequence.

Where Pillow's reader and ours differ the test says which is right; ffmpeg,
which neither shares code with, decides the colour levels."""

import shutil
import subprocess

import numpy
import pytest
from PIL import Image, ImageSequence, UnidentifiedImageError

import trelk
import trelk.pillow
from conftest import PEER_FILES, TEST_DATA, Dump, deep_files

trelk.pillow.register()

PEER_GOOD = [TEST_DATA / "peer-fli" / name for name in ("hopper.fli", "hopper_palette_chunk_second.fli", "2422.flc")]


def ours(path):
    return Image.open(path, formats=[trelk.pillow.FORMAT])


def pillows(path):
    return Image.open(path, formats=["FLI"])


def well_formed(made_files):
    return PEER_GOOD + [made_files / "made.flc", made_files / "made.fli", made_files / "demo" / "demo.fli"]


def test_image_open_takes_our_reader_for_every_kind(made_files):
    for path in well_formed(made_files) + deep_files(made_files):
        with Image.open(path) as image, trelk.open(path) as flic:
            assert image.format == trelk.pillow.FORMAT, path.name
            assert image.size == (flic.width, flic.height)
            assert image.n_frames == flic.frame_count
            assert image.mode == ("P" if flic.depth == 8 else "RGB"), path.name
            assert image.info["loop"] == 0
            for k, frame in enumerate(flic):
                image.seek(k)
                assert image.tell() == k
                assert image.info["duration"] == pytest.approx(flic.frame_ms)
                numpy.testing.assert_array_equal(numpy.asarray(image.convert("RGB")), flic.rgb(),
                                                 err_msg=f"{path.name} frame {k}")
                if image.mode == "P":
                    numpy.testing.assert_array_equal(numpy.asarray(image), frame.pixels)
            with pytest.raises(EOFError):
                image.seek(flic.frame_count)


def test_seeking_back_gives_the_same_frames(made_files):
    with Image.open(made_files / "made.flc") as image:
        forward = [numpy.asarray(frame.convert("RGB")) for frame in ImageSequence.Iterator(image)]
        assert len(forward) == image.n_frames == 5
        for k in [4, 0, 3, 1]:
            image.seek(k)
            numpy.testing.assert_array_equal(numpy.asarray(image.convert("RGB")), forward[k])


def test_saved_gif_keeps_frames_timing_and_loop(made_files, tmp_path):
    for name in ["made.flc", "deep24.flx"]:
        gif = tmp_path / (name + ".gif")
        with Image.open(made_files / name) as image:
            frames = [numpy.asarray(f.convert("RGB")) for f in ImageSequence.Iterator(image)]
            duration = image.info["duration"]
            image.save(gif, save_all=True)
        with Image.open(gif) as back:
            assert back.format == "GIF"
            assert back.n_frames == len(frames), name
            assert back.info["loop"] == 0
            for k, frame in enumerate(ImageSequence.Iterator(back)):
                assert frame.info["duration"] == pytest.approx(duration, abs=10)
                if name.endswith(".flc"):
                    # 256 colours at most: the GIF holds them exactly.
                    numpy.testing.assert_array_equal(numpy.asarray(frame.convert("RGB")), frames[k])


def ffmpeg_frames(path, width, height):
    raw = subprocess.run(["ffmpeg", "-v", "quiet", "-i", str(path), "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                         capture_output=True, check=True).stdout
    return numpy.frombuffer(raw, numpy.uint8).reshape(-1, height, width, 3)


def rgb_frames(image):
    return [numpy.asarray(frame.convert("RGB")) for frame in ImageSequence.Iterator(image)]


def agrees_with_ffmpeg(path, frames):
    """Every frame of one pass as ffmpeg's decoder gives it (which may go on
    with the ring frame)."""
    oracle = ffmpeg_frames(path, frames[0].shape[1], frames[0].shape[0])
    return len(oracle) >= len(frames) and all((a == b).all() for a, b in zip(oracle, frames))


needs_ffmpeg = pytest.mark.skipif(shutil.which("ffmpeg") is None, reason="ffmpeg is not installed")


@needs_ffmpeg
def test_deep_colour_files_beside_pillows_reader(made_files):
    """Pillow's reader refuses FLX files and takes 15-, 16- and 24-bit FLI
    and FLC files for 8-bit ones, showing their pixel bytes as colour map
    indices. Ours gives their colours, and ffmpeg sees the same."""
    for path in deep_files(made_files):
        with ours(path) as image:
            assert image.mode == "RGB"
            mine = rgb_frames(image)
        assert agrees_with_ffmpeg(path, mine), path.name
        try:
            theirs = pillows(path)
        except UnidentifiedImageError:
            assert path.suffix == ".flx"
            continue
        with theirs:
            assert theirs.mode == "P"
            try:
                assert not agrees_with_ffmpeg(path, rgb_frames(theirs)), path.name
            except OSError:
                pass  # or fails to decode them


@needs_ffmpeg
def test_side_by_side_with_pillows_fli_reader(made_files):
    """On 8-bit files the indices agree frame by frame wherever Pillow
    reads a file at all; where it fails (this Pillow stops at an FLC's
    prefix record) our frames are ffmpeg's. Pillow keeps the first frame's
    colour map for every frame, where ours and ffmpeg's follow each frame's
    colour chunks (the demo changes colours on every frame). FLI colour
    levels differ: Pillow widens a 6-bit level v to v << 2, so that 63, full
    scale, comes out 252 and no FLI colour is ever white; we widen it as the
    display's DAC does, v << 2 | v >> 4 (63 to 255), and ffmpeg agrees with
    us. The frame time of an FLI file differs too: Pillow takes the speed in
    1/70 s, we in the player's timer steps of 65 clock units (about
    13.95 ms), which is how the player waits."""
    for path in well_formed(made_files):
        fli = path.read_bytes()[4:6] == b"\x11\xaf"
        with ours(path) as mine, pillows(path) as theirs:
            assert (mine.size, mine.n_frames) == (theirs.size, theirs.n_frames), path.name
            if fli:
                assert agrees_with_ffmpeg(path, rgb_frames(mine)), path.name
                assert theirs.info["duration"] != pytest.approx(mine.info["duration"])
            else:
                assert theirs.info["duration"] == mine.info["duration"]
            for k in range(mine.n_frames):
                mine.seek(k)
                theirs.seek(k)
                try:
                    theirs.load()
                except OSError:
                    assert path.read_bytes()[132:134] == b"\x00\xf1", f"{path.name}: Pillow fails at frame {k}"
                    assert agrees_with_ffmpeg(path, rgb_frames(mine)), path.name
                    break
                numpy.testing.assert_array_equal(numpy.asarray(mine), numpy.asarray(theirs),
                                                 err_msg=f"{path.name} frame {k}")
                # Pillow takes the colour map from the first frame alone and
                # passes over later frames' colour chunks.
                if k == 0:
                    first_map = numpy.array(mine.getpalette()[:768], numpy.uint8)
                their_map = numpy.array(theirs.getpalette()[:768], numpy.uint8)
                if fli:
                    numpy.testing.assert_array_equal(first_map >> 2, their_map >> 2)
                    numpy.testing.assert_array_equal(their_map & 3, 0)
                else:
                    numpy.testing.assert_array_equal(first_map, their_map)


@pytest.mark.parametrize("path", PEER_FILES, ids=lambda p: p.name)
def test_damaged_files_give_what_flitool_dump_gives_then_an_error(path):
    dump = Dump(path)
    if not dump.records:
        with pytest.raises(OSError) as refused:
            Image.open(path, formats=[trelk.pillow.FORMAT])
        assert str(refused.value)
        return
    with ours(path) as image:
        shown = min(len(dump.records), image.n_frames)
        for k in range(shown):
            image.seek(k)
            pixels = numpy.asarray(image)
            if image.mode == "P":
                numpy.testing.assert_array_equal(pixels, dump.records[k][0], err_msg=f"frame {k}")
        if dump.failed and shown < image.n_frames:
            with pytest.raises(OSError):
                image.seek(shown)
