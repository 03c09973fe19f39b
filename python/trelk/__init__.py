# SPDX-License-Identifier: MIT
"""FLI, FLC and FLX animations and Creative Voice Files through libtrelk.

    anim = trelk.open("intro.flc")          # a path, bytes or a binary file
    for frame in anim:                      # one pass: index, pixels, palette
        ...
    voice = trelk.open_voc("intro.voc")
    samples, markers = voice.render(44100)  # as the player makes it
    trelk.create("out.flc", frames, palette, frame_ms=50)

The library is found by its soname, libtrelk.so.0, or at the path in the
TRELK_LIBRARY environment variable (a build tree's). trelk.pillow.register()
makes Pillow's Image.open read these animations through it.
"""

from trelk._lib import lib as _lib
from trelk.errors import Error
from trelk.flic import Flic, Frame, open
from trelk.voc import Block, Marker, PcmPart, Voc, open_voc
from trelk.write import Writer, create

__all__ = ["Block", "Error", "Flic", "Frame", "Marker", "PcmPart", "Voc", "Writer", "create", "library_version",
           "open", "open_voc"]
__version__ = "0.9.0"


def library_version():
    """The loaded library's version as (major, minor, patch)."""
    number = _lib.trelk_version()
    return number // 10000, number // 100 % 100, number % 100


def __getattr__(name):
    # trelk.pillow without an import of its own, and without Pillow until then.
    if name == "pillow":
        import importlib

        return importlib.import_module("trelk.pillow")
    raise AttributeError(f"module 'trelk' has no attribute {name!r}")
