# SPDX-License-Identifier: MIT
"""Reading Creative Voice Files: facts, blocks and the sound as NumPy arrays."""

import collections
import ctypes

import numpy

from trelk._lib import VocBlock, VocInfo, VocMarker, VocPcmFormat, lib
from trelk.errors import check
from trelk.handle import Handle

CARD_FILTERS = {None: 0, "none": 0, "sb1": 1, "sb2": 2, "sbpro": 3}
RISE = 1
FALL = 2
ONCE = 4

BLOCK_NAMES = {0: "end", 1: "sound", 2: "continue", 3: "silence", 4: "marker", 5: "text", 6: "repeat",
               7: "repeat end", 8: "extended", 9: "sound (new format)"}

Block = collections.namedtuple("Block", "type name offset length rate_hz codec channels frames repeat marker plays")
Marker = collections.namedtuple("Marker", "frame value")
Marker.__doc__ = "A marker block reached: output frames before it and its value."
PcmPart = collections.namedtuple("PcmPart", "rate_hz channels samples")
PcmPart.__doc__ = "A stretch of the file's own sound in one format: samples is (frames, channels) int16."

_CHUNK_FRAMES = 16384
_MARKER_ROOM = 64


class Voc(Handle):
    """An open voice file, as trelk.open_voc gives it."""

    _what = "voice file"

    def __init__(self, source):
        super().__init__(source, lib.trelk_voc_open_path, lib.trelk_voc_open_memory, lib.trelk_voc_open_reader,
                         lib.trelk_voc_close)
        info = VocInfo()
        check(lib.trelk_voc_get_info(self._handle, ctypes.byref(info)))
        self.version = info.version
        self.block_count = info.block_count
        self.sample_rate = info.sample_rate
        self.channels = info.channels
        self.seconds = info.seconds
        self.endless = bool(info.endless)
        self.blocks = [self._block(i) for i in range(self.block_count)]

    def _block(self, index):
        block = VocBlock()
        check(lib.trelk_voc_get_block(self._handle, index, ctypes.byref(block)))
        return Block(block.type, BLOCK_NAMES.get(block.type, f"type {block.type}"), block.offset, block.length,
                     block.rate_hz, block.codec, block.channels, block.frames, block.repeat, block.marker,
                     bool(block.plays))

    def __repr__(self):
        return (f"<trelk.Voc {self.block_count} blocks, {self.sample_rate} Hz, {self.channels} channels, "
                f"{self.seconds:g} s{' endless' if self.endless else ''}>")

    def render(self, rate_hz=44100, card=None, rise=True, fall=False, once=False, max_frames=None):
        """The sound as the player makes it: stereo 16-bit frames at `rate_hz`
        through the named card filter ("sb1", "sb2", "sbpro" or None), with
        the player's rise from the middle level (`rise`), a fall back to it
        at the end (`fall`), an endless repeat played once (`once`).

        Returns (samples, markers): a (frames, 2) int16 array and the Marker
        records met. An endless sound needs `once` or `max_frames`."""
        if card not in CARD_FILTERS:
            raise ValueError(f"unknown card filter {card!r}; expected one of sb1, sb2, sbpro or None")
        if self.endless and not once and max_frames is None:
            raise ValueError("the sound repeats without end: give once=True or max_frames")
        flags = (RISE if rise else 0) | (FALL if fall else 0) | (ONCE if once else 0)
        handle = self._open_handle()
        check(lib.trelk_voc_render_begin(handle, rate_hz, CARD_FILTERS[card], flags), self.name)
        pieces = []
        markers = []
        room = (VocMarker * _MARKER_ROOM)()
        met = ctypes.c_int32()
        made = 0
        while max_frames is None or made < max_frames:
            wanted = _CHUNK_FRAMES if max_frames is None else min(_CHUNK_FRAMES, max_frames - made)
            chunk = numpy.empty((wanted, 2), numpy.int16)
            frames = check(lib.trelk_voc_render(handle, chunk.ctypes.data, wanted, room, _MARKER_ROOM,
                                                ctypes.byref(met)), self.name)
            markers.extend(Marker(room[i].frame, room[i].value) for i in range(met.value))
            if frames == 0 and met.value == 0:
                break
            pieces.append(chunk[:frames])
            made += frames
        samples = numpy.concatenate(pieces) if pieces else numpy.empty((0, 2), numpy.int16)
        return samples, markers

    def pcm_parts(self):
        """The file's own sound decoded to 16-bit samples in play order
        (repeats played out, an endless one once, silence as the level before
        it), as PcmPart records, one for each run of one rate and channel count."""
        handle = self._open_handle()
        # A read after rendering starts from the first block: begin a
        # render, so that every call gives the whole sound.
        check(lib.trelk_voc_render_begin(handle, 8000, 0, 0), self.name)
        parts = []
        chunk = numpy.empty(_CHUNK_FRAMES * 2, numpy.int16)
        form = VocPcmFormat()
        while True:
            count = check(lib.trelk_voc_read_pcm(handle, chunk.ctypes.data, chunk.size, ctypes.byref(form)),
                          self.name)
            if count == 0:
                break
            samples = chunk[:count].reshape(-1, form.channels).copy()
            if parts and parts[-1][0] == form.rate_hz and parts[-1][1] == form.channels:
                parts[-1][2].append(samples)
            else:
                parts.append((form.rate_hz, form.channels, [samples]))
        return [PcmPart(rate, channels, numpy.concatenate(runs)) for rate, channels, runs in parts]

    def pcm(self):
        """The file's own sound as one (frames, channels) int16 array and its
        rate: (samples, rate_hz). A file whose sound changes rate or channels
        has no single one: use pcm_parts()."""
        parts = self.pcm_parts()
        if not parts:
            return numpy.empty((0, max(self.channels, 1)), numpy.int16), float(self.sample_rate)
        if any((p.rate_hz, p.channels) != (parts[0].rate_hz, parts[0].channels) for p in parts):
            raise ValueError("the sound changes rate or channels; pcm_parts() gives each part")
        return numpy.concatenate([p.samples for p in parts]), parts[0].rate_hz


def open_voc(source):
    """Opens a Creative Voice File from a path, bytes or a seekable binary file."""
    return Voc(source)
