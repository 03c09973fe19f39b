# SPDX-License-Identifier: MIT
"""Writing FLI and FLC animations from index arrays and colour maps."""

import ctypes
import os

import numpy

from trelk._lib import lib
from trelk.errors import check

_VARIANTS = {"FLI": 0, "FLC": 1}


def _color_map(palette):
    """768 bytes of 8-bit levels from a (n, 3) array or n * 3 bytes, n <= 256
    (the entries past n black)."""
    levels = numpy.asarray(palette, dtype=numpy.uint8).reshape(-1)
    if levels.size % 3 or levels.size > 768:
        raise ValueError(f"a palette is up to 256 entries of red, green and blue, not {levels.size} levels")
    out = numpy.zeros(768, numpy.uint8)
    out[:levels.size] = levels
    return out


class Writer:
    """An animation being written: add() each picture, then finish(), which
    adds the ring frame back to the first picture and puts the file at
    `path` (a file already there is kept until then). As a context manager
    it finishes on a clean exit and abandons the file on an exception.

    variant is "FLI" (320 x 200 only, 6-bit levels kept) or "FLC"."""

    def __init__(self, path, width, height, frame_ms=70.0, variant="FLC"):
        if variant not in _VARIANTS:
            raise ValueError(f"variant must be FLI or FLC, not {variant!r}")
        self.path = os.fspath(path)
        self.width = width
        self.height = height
        self._handle = ctypes.c_void_p()
        check(lib.trelk_flic_create(os.fsencode(self.path), _VARIANTS[variant], width, height, frame_ms,
                                    ctypes.byref(self._handle)), self.path)

    def add(self, indices, palette):
        """Appends a picture: (height, width) colour map indices and its
        colour map, (n, 3) or n * 3 levels of 8 bits."""
        if not self._handle:
            raise ValueError("the animation is finished")
        picture = numpy.asarray(indices)
        if picture.shape != (self.height, self.width):
            raise ValueError(f"a picture of {self.width}x{self.height} indices is (height, width) = "
                             f"{(self.height, self.width)}, not {picture.shape}")
        if picture.dtype != numpy.uint8:
            if picture.size and (picture.min() < 0 or picture.max() > 255):
                raise ValueError("colour map indices are 0 to 255")
            picture = picture.astype(numpy.uint8)
        # Lines may be apart (a slice of a wider array) but pixels side by side.
        if picture.strides[1] != 1 or picture.strides[0] < self.width:
            picture = numpy.ascontiguousarray(picture)
        levels = _color_map(palette)
        check(lib.trelk_flic_add_frame(self._handle, picture.ctypes.data, picture.strides[0], levels.ctypes.data),
              self.path)

    def finish(self):
        handle, self._handle = self._handle, ctypes.c_void_p()
        if handle:
            check(lib.trelk_flic_finish(handle), self.path)

    def abandon(self):
        handle, self._handle = self._handle, ctypes.c_void_p()
        if handle:
            lib.trelk_flic_abandon(handle)

    def __enter__(self):
        return self

    def __exit__(self, kind, _value, _trace):
        if kind is None:
            self.finish()
        else:
            self.abandon()

    def __del__(self):
        self.abandon()


def create(path, frames, palettes, frame_ms=70.0, variant=None):
    """Writes `frames` (an iterable of (height, width) index arrays, or one
    (count, height, width) array) with one palette for all or one for each
    frame. The variant follows the name's extension (.fli or .flc) unless given."""
    if variant is None:
        variant = "FLI" if os.fspath(path).lower().endswith(".fli") else "FLC"
    frames = list(frames)
    if not frames:
        raise ValueError("an animation needs at least one frame")
    palettes = numpy.asarray(palettes, dtype=numpy.uint8)
    each = palettes.ndim == 3
    if each and len(palettes) != len(frames):
        raise ValueError(f"{len(palettes)} palettes for {len(frames)} frames")
    height, width = numpy.shape(frames[0])
    with Writer(path, width, height, frame_ms, variant) as writer:
        for k, picture in enumerate(frames):
            writer.add(picture, palettes[k] if each else palettes)
