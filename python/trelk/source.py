# SPDX-License-Identifier: MIT
"""Opening a handle from a path, bytes in memory or a file object."""

import ctypes
import os

from trelk._lib import read_fn
from trelk.errors import check


class Source:
    """What a handle reads, kept alive as long as the handle: the bytes it
    points into, or the reader callback and its file object."""

    def __init__(self, source, open_path, open_memory, open_reader, out):
        self.name = ""
        self._keep = None
        if isinstance(source, (str, os.PathLike)):
            self.name = os.fspath(source)
            check(open_path(os.fsencode(source), out), self.name)
        elif isinstance(source, (bytes, bytearray, memoryview)):
            # The library reads the bytes in place, so they must not change:
            # a bytes object cannot, anything else is copied into one.
            data = source if isinstance(source, bytes) else bytes(source)
            self._keep = data
            check(open_memory(data, len(data), out))
        elif hasattr(source, "read") and hasattr(source, "seek"):
            name = getattr(source, "name", "")
            self.name = name if isinstance(name, str) else ""
            size = source.seek(0, os.SEEK_END)
            self._keep = read_fn(_reader(source))
            check(open_reader(self._keep, None, size, out), self.name)
        else:
            raise TypeError("expected a path, bytes or a seekable binary file, not " + type(source).__name__)


def _reader(file):
    def read(_user, offset, buffer, wanted):
        try:
            file.seek(offset)
            data = file.read(wanted)
        except Exception:  # noqa: BLE001 - whatever the file raises, the library sees a failed read
            return -1
        ctypes.memmove(buffer, data, len(data))
        return len(data)

    return read
