# SPDX-License-Identifier: MIT
"""trelk.open against flitool dump: every frame, in play order, by seek and
from every kind of source, on the peer's files and on made ones of every depth."""

import io

import numpy
import pytest

import trelk
from conftest import PEER_FILES, Dump, deep_files


def frames_equal_records(flic, records):
    """Frame i of the first pass is record i; the record after the last
    frame (the ring frame) is frame 0 again."""
    for k, (pixels, palette) in enumerate(records):
        if k == 0:
            flic.seek(0)
        else:
            flic.next()
        frame = flic.frame()
        assert frame.index == (k % flic.frame_count), f"record {k}"
        numpy.testing.assert_array_equal(frame.pixels, pixels, err_msg=f"record {k}")
        if palette is not None:
            numpy.testing.assert_array_equal(frame.palette, palette, err_msg=f"colour map of record {k}")


def check_against_dump(path):
    dump = Dump(path)
    try:
        flic = trelk.open(path)
    except trelk.Error:
        assert dump.failed and not dump.records, f"{path}: trelk.open refused what flitool dump read"
        return
    with flic:
        if not dump.failed:
            # A whole file: the first pass and the ring frame (when it has
            # one) as the dump's records, and then frame 1 of the next pass.
            assert len(dump.records) in (flic.frame_count, flic.frame_count + 1)
            frames_equal_records(flic, dump.records)
            return
        # A damaged file: the same frames up to the record that failed (the
        # ring frame too), then an error where flitool stopped.
        frames_equal_records(flic, dump.records)
        with pytest.raises(trelk.Error):
            flic.next() if dump.records else flic.seek(0)


@pytest.mark.parametrize("path", PEER_FILES, ids=lambda p: p.name)
def test_peer_files_read_as_flitool_dumps_them(path):
    check_against_dump(path)


def test_made_files_of_every_depth_read_as_flitool_dumps_them(made_files):
    paths = deep_files(made_files) + [made_files / "made.flc", made_files / "made.fli", made_files / "demo" / "demo.fli"]
    depths = set()
    for path in paths:
        check_against_dump(path)
        with trelk.open(path) as flic:
            depths.add((flic.variant, flic.depth, flic.pixel_format))
    assert {(v, d) for v, d, _ in depths} >= {(v, d) for v in ("FLI", "FLC", "FLX") for d in (15, 16, 24)} | {
        ("FLI", 8), ("FLC", 8)}


def test_facts_and_rgb_of_deep_files(made_files):
    formats = {"deep15": "rgb555", "deep24": "bgr24"}
    for path in deep_files(made_files):
        with trelk.open(path) as flic:
            assert (flic.width, flic.height, flic.frame_count) == (13, 5, 4), path.name
            if path.stem in formats:
                assert flic.pixel_format == formats[path.stem], path.name
            flic.seek(2)
            rgb = flic.rgb()
            rgba = flic.rgb(alpha=True)
            assert rgb.shape == (5, 13, 3)
            numpy.testing.assert_array_equal(rgba[..., :3], rgb)
            assert (rgba[..., 3] == 255).all()
            if flic.pixel_format == "bgr24":
                numpy.testing.assert_array_equal(rgb, flic.pixels()[..., ::-1])
            else:
                words = flic.pixels().astype(numpy.uint32)
                # The blue level widened from 5 bits, whatever the green's.
                blue = words & 31
                numpy.testing.assert_array_equal(rgb[..., 2], (blue << 3) | (blue >> 2))


def test_seeks_in_any_order_give_the_dumped_frames(made_files):
    for path in [made_files / "made.flc", made_files / "deep16.flx"]:
        records = Dump(path).records
        with trelk.open(path) as flic:
            for frame in [3, 0, 4 % flic.frame_count, 1, 1, 2, 0, flic.frame_count - 1]:
                flic.seek(frame)
                assert flic.tell() == frame
                numpy.testing.assert_array_equal(flic.pixels(), records[frame][0], err_msg=f"{path.name} {frame}")
            with pytest.raises(IndexError):
                flic.seek(flic.frame_count)
            with pytest.raises(IndexError):
                flic.seek(-1)


def test_play_order_loops_through_the_ring_frame(made_files):
    path = made_files / "made.flc"
    records = Dump(path).records
    with trelk.open(path) as flic:
        count = flic.frame_count
        assert flic.tell() == -1
        order = [flic.next() for _ in range(3 * count + 2)]
        assert order == [k % count for k in range(3 * count + 2)]
        numpy.testing.assert_array_equal(flic.pixels(), records[1][0])
        played = list(flic.play(passes=2))
        assert [f.index for f in played] == list(range(count)) * 2 + [0]
        for frame in played:
            numpy.testing.assert_array_equal(frame.pixels, records[frame.index][0])


def test_path_bytes_and_file_objects_read_alike(made_files, tmp_path):
    path = made_files / "deep24.flc"
    data = path.read_bytes()
    expected = [f.pixels for f in trelk.open(path)]
    with open(path, "rb") as file:
        sources = [str(path), data, bytearray(data), memoryview(data), io.BytesIO(data), file]
        got_all = []
        for source in sources:
            with trelk.open(source) as flic:
                got_all.append([f.pixels for f in flic])
    for source, got in zip(sources, got_all):
        assert len(got) == len(expected), type(source)
        for a, b in zip(got, expected):
            numpy.testing.assert_array_equal(a, b)
    # A bytearray changed after the open does not change the frames.
    changing = bytearray(data)
    with trelk.open(changing) as flic:
        changing[128:] = bytes(len(changing) - 128)
        numpy.testing.assert_array_equal(list(flic)[-1].pixels, expected[-1])


def test_views_follow_the_handle_and_copies_do_not(made_files):
    with trelk.open(made_files / "made.flc") as flic:
        flic.seek(0)
        view = flic.pixels(copy=False)
        copy = flic.pixels()
        assert not view.flags.writeable
        with pytest.raises(ValueError):
            view[0, 0] = 1
        flic.seek(2)
        numpy.testing.assert_array_equal(view, flic.pixels())
        assert (copy != flic.pixels()).any()


@pytest.mark.parametrize("data,code", [
    (b"", trelk.errors.ERR_NOT_FLIC),
    (b"not an animation at all, just some text" * 10, trelk.errors.ERR_NOT_FLIC),
])
def test_files_that_are_no_animations_are_refused(data, code):
    with pytest.raises(trelk.Error) as refused:
        trelk.open(data)
    assert refused.value.code in (code, trelk.errors.ERR_SHORT_FILE)
    assert str(refused.value)


def test_missing_files_and_wrong_sources(tmp_path):
    with pytest.raises(trelk.Error) as refused:
        trelk.open(tmp_path / "none.flc")
    assert refused.value.code == trelk.errors.ERR_NO_FILE
    assert "none.flc" in str(refused.value)
    with pytest.raises(TypeError):
        trelk.open(42)


def test_a_failing_file_object_is_a_read_error(made_files):
    class Failing(io.BytesIO):
        def read(self, *args):
            if self.tell() > 200:
                raise OSError("the disk went away")
            return super().read(*args)

    data = (made_files / "made.flc").read_bytes()
    with pytest.raises(trelk.Error) as failed:
        with trelk.open(Failing(data)) as flic:
            list(flic)
    assert failed.value.code == trelk.errors.ERR_READ


def test_closed_handles_refuse_calls(made_files):
    flic = trelk.open(made_files / "made.flc")
    flic.close()
    flic.close()
    with pytest.raises(ValueError):
        flic.next()


def test_handles_on_threads_read_as_one_alone(made_files):
    import concurrent.futures

    paths = [made_files / "made.flc", made_files / "deep24.flx", made_files / "demo" / "demo.fli"] * 3

    def pass_of(path):
        with trelk.open(path) as flic:
            return [f.pixels for f in flic]

    alone = [pass_of(path) for path in paths]
    with concurrent.futures.ThreadPoolExecutor(len(paths)) as pool:
        together = list(pool.map(pass_of, paths))
    for path, one, other in zip(paths, alone, together):
        assert len(one) == len(other)
        for a, b in zip(one, other):
            numpy.testing.assert_array_equal(a, b, err_msg=path.name)
