# SPDX-License-Identifier: MIT
"""trelk.open_voc against flitool voc: the file's own sound, the sound as
the player renders it, markers, blocks and refusals."""

import wave

import numpy
import pytest

import trelk
from conftest import flitool


def flitool_sound(path, folder):
    out = folder / (path.stem + ".wav")
    flitool("voc", path, out)
    with wave.open(str(out)) as wav:
        samples = numpy.frombuffer(wav.readframes(wav.getnframes()), "<i2").reshape(-1, wav.getnchannels())
        return samples, wav.getframerate()


@pytest.mark.parametrize("name", ["blocks.voc", "stereo16.voc", "endless.voc", "demo/demo.voc"])
def test_own_sound_equals_flitool_voc(made_files, tmp_path, name):
    path = made_files / name
    expected, rate = flitool_sound(path, tmp_path)
    with trelk.open_voc(path) as voc:
        samples, own_rate = voc.pcm()
        assert round(own_rate) == rate
        assert samples.shape[1] == voc.channels
        numpy.testing.assert_array_equal(samples, expected)
        assert len(samples) == pytest.approx(voc.seconds * own_rate, abs=2)


def test_rates_that_change_come_in_parts_and_render_as_flitool_writes(made_files, tmp_path):
    path = made_files / "mixed.voc"
    expected, rate = flitool_sound(path, tmp_path)
    with trelk.open_voc(path) as voc:
        parts = voc.pcm_parts()
        assert [(p.rate_hz, p.channels, len(p.samples)) for p in parts] == [(voc.blocks[0].rate_hz, 1, 800),
            (voc.blocks[1].rate_hz, 1, 1600)]
        with pytest.raises(ValueError):
            voc.pcm()
        # flitool writes such a file at its highest rate through the
        # renderer, without the player's rise.
        samples, markers = voc.render(rate, rise=False, once=True)
    assert markers == []
    numpy.testing.assert_array_equal(samples[:, 0], expected[:, 0])
    numpy.testing.assert_array_equal(samples[:, 0], samples[:, 1])


def test_render_reports_markers_where_they_fall(made_files):
    with trelk.open_voc(made_files / "blocks.voc") as voc:
        rate = voc.blocks[0].rate_hz
        samples, markers = voc.render(44100, rise=False)
    assert samples.dtype == numpy.int16 and samples.shape[1] == 2
    # 7 after the first 900 frames, then 400 frames of silence, and 9 after
    # each of the three plays of 300 frames.
    assert [m.value for m in markers] == [7, 9, 9, 9]
    at = [m.frame for m in markers]
    for frame, source_frames in zip(at, [900, 1600, 1900, 2200]):
        assert frame == pytest.approx(source_frames * 44100 / rate, abs=2)
    assert len(samples) == pytest.approx(2200 * 44100 / rate, abs=3)


def test_render_rates_filters_and_the_players_rise(made_files):
    with trelk.open_voc(made_files / "stereo16.voc") as voc:
        plain, _ = voc.render(22050, rise=False)
        own, _ = voc.pcm()
        # At its own rate the clean resampler keeps the samples.
        numpy.testing.assert_array_equal(plain, own)
        risen, _ = voc.render(22050)
        assert len(risen) > len(plain)
        assert risen[0].tolist() == [0, 0]
        fallen, _ = voc.render(22050, rise=False, fall=True)
        assert len(fallen) > len(plain) and fallen[-1].tolist() == [0, 0]
        for rate in (8000, 48000):
            resampled, _ = voc.render(rate, rise=False)
            assert len(resampled) == pytest.approx(len(own) * rate / 22050, abs=2)
        filtered, _ = voc.render(22050, card="sbpro", rise=False)
        assert filtered.shape == plain.shape and (filtered != plain).any()
        with pytest.raises(ValueError):
            voc.render(22050, card="gus")
        with pytest.raises(trelk.Error) as refused:
            voc.render(100)
        assert refused.value.code == trelk.errors.ERR_ARGUMENT


def test_endless_sound_needs_a_bound(made_files):
    with trelk.open_voc(made_files / "endless.voc") as voc:
        assert voc.endless
        with pytest.raises(ValueError):
            voc.render(11025)
        once, _ = voc.render(11025, rise=False, once=True)
        bounded, _ = voc.render(11025, rise=False, max_frames=5 * len(once) + 3)
    assert len(bounded) == 5 * len(once) + 3
    assert len(once) == pytest.approx(500 * 11025 / voc.blocks[1].rate_hz, abs=2)
    # The endless sound's first pass is the sound played once, up to the
    # resampler's rounding and its last frames, which see the next pass coming.
    first = bounded[:len(once) - 80].astype(int)
    assert numpy.abs(first - once[:len(once) - 80]).max() <= 2


def test_blocks_as_the_file_holds_them(made_files):
    with trelk.open_voc(made_files / "blocks.voc") as voc:
        names = [b.name for b in voc.blocks]
        assert names == ["sound", "marker", "silence", "repeat", "sound", "marker", "repeat end", "text", "end"]
        assert voc.block_count == len(voc.blocks)
        assert voc.blocks[1].marker == 7 and voc.blocks[3].repeat == 2
        assert voc.blocks[0].frames == 900 and voc.blocks[0].codec == 0 and voc.blocks[0].plays
        assert voc.blocks[2].frames == 400 and not voc.blocks[7].plays
        assert [b.offset for b in voc.blocks] == sorted(b.offset for b in voc.blocks)
        assert voc.blocks[0].offset == 26


def test_voice_files_from_bytes_and_files_read_alike(made_files):
    path = made_files / "blocks.voc"
    expected, _ = trelk.open_voc(path).pcm()
    with open(path, "rb") as file:
        for source in (path.read_bytes(), file):
            samples, _ = trelk.open_voc(source).pcm()
            numpy.testing.assert_array_equal(samples, expected)


@pytest.mark.parametrize("data", [b"", b"Creative Voice Fil", b"RIFF" + bytes(40)])
def test_what_is_no_voice_file_is_refused(data):
    with pytest.raises(trelk.Error) as refused:
        trelk.open_voc(data)
    assert refused.value.code in (trelk.errors.ERR_NOT_VOC, trelk.errors.ERR_SHORT_FILE)
