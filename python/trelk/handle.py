# SPDX-License-Identifier: MIT
"""What every open reading handle shares: opening from a source, closing once."""

import ctypes

from trelk.source import Source


class Handle:
    """A library handle opened from a path, bytes or a file object, closed by
    close(), at the end of a `with` block or when the object goes."""

    _what = "handle"  # named when a closed one is used

    def __init__(self, source, open_path, open_memory, open_reader, close):
        self._handle = ctypes.c_void_p()
        self._close = close
        self._source = Source(source, open_path, open_memory, open_reader, ctypes.byref(self._handle))
        self.name = self._source.name

    def close(self):
        if self._handle:
            self._close(self._handle)
            self._handle = ctypes.c_void_p()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def __del__(self):
        # A failed open leaves no handle to close.
        if getattr(self, "_handle", None):
            self.close()

    def _open_handle(self):
        if not self._handle:
            raise ValueError(f"the {self._what} is closed")
        return self._handle
