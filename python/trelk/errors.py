# SPDX-License-Identifier: MIT
"""The library's result codes as one exception."""

from trelk._lib import lib

OK = 0
ERR_ARGUMENT = -1
ERR_NO_FILE = -2
ERR_NOT_FLIC = -3
ERR_NOT_VOC = -4
ERR_SHORT_FILE = -5
ERR_DAMAGED = -6
ERR_NO_MEMORY = -7
ERR_TOO_LARGE = -8
ERR_DEPTH = -9
ERR_READ = -10
ERR_CREATE = -11
ERR_WRITE = -12
ERR_STATE = -13


class Error(Exception):
    """A call the library refused: `code` is its negative result code, the
    message its text (the one flitool prints), after what was being read."""

    def __init__(self, code, what=""):
        self.code = code
        text = lib.trelk_status_text(code).decode()
        super().__init__(f"{what}: {text}" if what else text)


def check(result, what=""):
    """Returns a non-negative result; raises Error for a code."""
    if result < 0:
        raise Error(result, what)
    return result
