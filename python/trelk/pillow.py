# SPDX-License-Identifier: MIT
"""A Pillow plugin that reads FLI, FLC and FLX animations through libtrelk.

After register(), Image.open() reads them in place of Pillow's own FLI
reader: mode "P" with each frame's palette for indexed files, "RGB" for
deep-colour ones; n_frames, seek() and tell() over one pass; info["duration"]
(ms) for each frame and info["loop"] = 0, since the animation loops without
end through its ring frame, so that saving as GIF or PNG with save_all keeps
the timing.
"""

import struct

from PIL import Image, ImageFile, ImagePalette

import trelk

FORMAT = "TRELK"
MAGICS = (0xAF11, 0xAF12, 0xAF44)
EXTENSIONS = (".fli", ".flc", ".flx")


def _accept(prefix):
    return len(prefix) >= 6 and struct.unpack_from("<H", prefix, 4)[0] in MAGICS


class TrelkImageFile(ImageFile.ImageFile):
    format = FORMAT
    format_description = "FLI, FLC or FLX animation (libtrelk)"
    _close_exclusive_fp_after_loading = False

    def _open(self):
        self.fp.seek(0)
        try:
            self._flic = trelk.open(self.fp.read())
        except trelk.Error as error:
            raise SyntaxError(str(error)) from error
        flic = self._flic
        if flic.frame_count < 1:
            raise SyntaxError("the animation has no frame")
        self._size = (flic.width, flic.height)
        mode = "P" if flic.pixel_format == "indexed" else "RGB"
        # Newer Pillows make mode a read-only property over _mode.
        if isinstance(getattr(type(self), "mode", None), property):
            self._mode = mode
        else:
            self.mode = mode
        self.n_frames = flic.frame_count
        self.is_animated = flic.frame_count > 1
        self.info["duration"] = flic.frame_ms
        self.info["loop"] = 0
        if flic.aspect:
            self.info["aspect"] = flic.aspect
        self._shown = -1
        self.tile = []
        self._show(0)

    def _show(self, frame):
        try:
            self._flic.seek(frame)
        except trelk.Error as error:
            raise OSError(f"frame {frame}: {error}") from error
        self._shown = frame
        if self.mode == "P":
            self.palette = ImagePalette.raw("RGB", self._flic.palette().tobytes())
        self.im = None

    def seek(self, frame):
        if not self._seek_check(frame):
            return
        self._show(frame)

    def tell(self):
        return self._shown

    def load(self):
        if self.im is None:
            flic = self._flic
            data = flic.pixels(copy=False) if self.mode == "P" else flic.rgb()
            self.im = Image.core.new(self.mode, self.size)
            self.frombytes(data)
        return Image.Image.load(self)


def register():
    """Makes Image.open() read FLI, FLC and FLX files through libtrelk, ahead
    of Pillow's own FLI reader. Calling it again changes nothing."""
    Image.register_open(FORMAT, TrelkImageFile, _accept)
    Image.register_extensions(FORMAT, EXTENSIONS)
    Image.register_mime(FORMAT, "video/x-flic")
    # Plugins are tried in the order they were registered: be first.
    while FORMAT in Image.ID:
        Image.ID.remove(FORMAT)
    Image.ID.insert(0, FORMAT)
