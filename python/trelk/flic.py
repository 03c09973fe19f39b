# SPDX-License-Identifier: MIT
"""Reading FLI, FLC and FLX animations as NumPy arrays."""

import collections
import ctypes

import numpy

from trelk._lib import FlicInfo, lib
from trelk.errors import ERR_STATE, Error, check
from trelk.handle import Handle

VARIANTS = ("FLI", "FLC", "FLX")
PIXEL_FORMATS = ("indexed", "rgb555", "rgb565", "bgr24")

Frame = collections.namedtuple("Frame", "index pixels palette")
Frame.__doc__ = """One frame: its index in the pass, its pixels (as Flic.pixels
gives them) and its colour map as a (256, 3) array of 8-bit levels."""


class _View:
    """The handle's own picture seen as an array; holding the Flic keeps the
    handle open while the array lives."""

    def __init__(self, owner, address, shape, dtype):
        self._owner = owner
        self.__array_interface__ = {
            "data": (address, True),
            "shape": shape,
            "typestr": numpy.dtype(dtype).str,
            "version": 3,
        }


class Flic(Handle):
    """An open animation, as trelk.open gives it.

    The handle holds one picture, the frame last reached: `next()` moves on in
    play order (after the last frame the ring frame brings back frame 0 and
    the next pass goes on from 1), `seek(n)` shows frame n of the first pass.
    Iterating gives one pass from frame 0 as Frame records; `play()` goes on
    through the ring frame for as many passes as asked.

    Pictures are copies by default, since the handle's own picture changes
    with every move; `pixels(copy=False)` gives a read-only view of the
    handle's picture instead, which is valid only until the next move (it
    then shows the new frame) and must not outlive the Flic's use.
    """

    _what = "animation"

    def __init__(self, source):
        super().__init__(source, lib.trelk_flic_open_path, lib.trelk_flic_open_memory, lib.trelk_flic_open_reader,
                         lib.trelk_flic_close)
        info = FlicInfo()
        check(lib.trelk_flic_get_info(self._handle, ctypes.byref(info)))
        self.variant = VARIANTS[info.variant]
        self.width = info.width
        self.height = info.height
        self.depth = info.depth
        self.frame_count = info.frame_count
        self.frame_ms = info.frame_ms
        self.speed = info.speed
        self.speed_in_ms = bool(info.speed_in_ms)
        self.aspect = (info.aspect_x, info.aspect_y) if info.aspect_x and info.aspect_y else None
        self.pixel_format = PIXEL_FORMATS[info.pixel_format]

    def __len__(self):
        return self.frame_count

    def __repr__(self):
        return (f"<trelk.Flic {self.variant} {self.width}x{self.height} {self.depth}-bit, "
                f"{self.frame_count} frames of {self.frame_ms:g} ms>")

    def next(self):
        """Moves to the next frame in play order; returns its index in the pass."""
        return check(lib.trelk_flic_next(self._open_handle()), self.name)

    def seek(self, frame):
        """Shows frame `frame` (0-based) of the first pass."""
        if not 0 <= frame < self.frame_count:
            raise IndexError(f"frame {frame} of {self.frame_count}")
        check(lib.trelk_flic_seek(self._open_handle(), frame), self.name)

    def tell(self):
        """The index of the frame shown, -1 before the first."""
        return lib.trelk_flic_frame(self._open_handle())

    def _picture_shape(self):
        if self.pixel_format == "indexed":
            return (self.height, self.width), numpy.uint8
        if self.pixel_format == "bgr24":
            return (self.height, self.width, 3), numpy.uint8
        return (self.height, self.width), numpy.dtype("<u2")

    def pixels(self, copy=True):
        """The picture in the file's own pixel format: (height, width) uint8
        indices, (height, width) little-endian uint16 words for 15- and 16-bit
        files, (height, width, 3) blue, green and red for 24-bit ones."""
        size = ctypes.c_size_t()
        address = lib.trelk_flic_pixels(self._open_handle(), ctypes.byref(size))
        if not address:
            raise Error(ERR_STATE, "no frame has been read")
        shape, dtype = self._picture_shape()
        view = numpy.asarray(_View(self, ctypes.addressof(address.contents), shape, dtype))
        if copy:
            return view.copy()
        view.flags.writeable = False
        return view

    def palette(self):
        """The colour map of the frame shown: (256, 3) uint8, 8-bit levels as seen."""
        address = lib.trelk_flic_color_map(self._open_handle())
        if not address:
            raise Error(ERR_STATE, "no frame has been read")
        return numpy.ctypeslib.as_array(address, shape=(256, 3)).copy()

    def rgb(self, alpha=False):
        """The picture as a new (height, width, 3) uint8 RGB array (4 with alpha)."""
        channels = 4 if alpha else 3
        out = numpy.empty((self.height, self.width, channels), numpy.uint8)
        check(lib.trelk_flic_rgb(self._open_handle(), out.ctypes.data, out.nbytes, channels), self.name)
        return out

    def frame(self, copy=True):
        """The frame shown as a Frame record."""
        return Frame(self.tell(), self.pixels(copy), self.palette())

    def __iter__(self):
        """One pass, frames 0 to frame_count - 1, each a Frame of copies."""
        return self.frames()

    def frames(self, copy=True):
        """One pass from frame 0; with copy=False each Frame's pixels are a
        view valid until the next frame is asked for."""
        if self.frame_count == 0:
            return
        self.seek(0)
        yield self.frame(copy)
        for _ in range(1, self.frame_count):
            self.next()
            yield self.frame(copy)

    def play(self, passes=None, copy=True):
        """Frames in play order from frame 0, looping through the ring frame:
        `passes` passes and the ring frame's return to frame 0 after each,
        or without end when passes is None."""
        if self.frame_count == 0:
            return
        self.seek(0)
        yield self.frame(copy)
        shown = 1
        while passes is None or shown <= passes * self.frame_count:
            self.next()
            yield self.frame(copy)
            shown += 1


def open(source):  # noqa: A001 - the module's own name for it, like io.open
    """Opens an FLI, FLC or FLX animation from a path, bytes or a seekable
    binary file."""
    return Flic(source)
