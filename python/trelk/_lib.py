# SPDX-License-Identifier: MIT
"""The C library through ctypes: finding it, its records and its calls."""

import ctypes
import os

SONAME = "libtrelk.so.0"
LIBRARY_VARIABLE = "TRELK_LIBRARY"

read_fn = ctypes.CFUNCTYPE(ctypes.c_int64, ctypes.c_void_p, ctypes.c_uint64, ctypes.c_void_p, ctypes.c_size_t)


class FlicInfo(ctypes.Structure):
    _fields_ = [
        ("variant", ctypes.c_int),
        ("width", ctypes.c_int32),
        ("height", ctypes.c_int32),
        ("depth", ctypes.c_int32),
        ("frame_count", ctypes.c_int32),
        ("frame_ms", ctypes.c_double),
        ("speed", ctypes.c_int32),
        ("speed_in_ms", ctypes.c_int),
        ("aspect_x", ctypes.c_uint16),
        ("aspect_y", ctypes.c_uint16),
        ("pixel_format", ctypes.c_int),
    ]


class VocInfo(ctypes.Structure):
    _fields_ = [
        ("version", ctypes.c_int32),
        ("block_count", ctypes.c_int32),
        ("sample_rate", ctypes.c_int32),
        ("channels", ctypes.c_int32),
        ("seconds", ctypes.c_double),
        ("endless", ctypes.c_int),
    ]


class VocBlock(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("offset", ctypes.c_uint64),
        ("length", ctypes.c_uint32),
        ("rate_hz", ctypes.c_double),
        ("codec", ctypes.c_int),
        ("channels", ctypes.c_int),
        ("frames", ctypes.c_int64),
        ("repeat", ctypes.c_int32),
        ("marker", ctypes.c_uint16),
        ("plays", ctypes.c_int),
    ]


class VocMarker(ctypes.Structure):
    _fields_ = [("frame", ctypes.c_uint64), ("value", ctypes.c_uint16)]


class VocPcmFormat(ctypes.Structure):
    _fields_ = [("rate_hz", ctypes.c_double), ("channels", ctypes.c_int)]


_handle = ctypes.c_void_p
_out_handle = ctypes.POINTER(ctypes.c_void_p)
_bytes = ctypes.POINTER(ctypes.c_uint8)
_int = ctypes.c_int
_int32 = ctypes.c_int32

# name: (result, arguments)
_CALLS = {
    "trelk_version": (_int, []),
    "trelk_status_text": (ctypes.c_char_p, [_int]),
    "trelk_flic_open_path": (_int, [ctypes.c_char_p, _out_handle]),
    "trelk_flic_open_memory": (_int, [ctypes.c_void_p, ctypes.c_size_t, _out_handle]),
    "trelk_flic_open_reader": (_int, [read_fn, ctypes.c_void_p, ctypes.c_uint64, _out_handle]),
    "trelk_flic_close": (None, [_handle]),
    "trelk_flic_get_info": (_int, [_handle, ctypes.POINTER(FlicInfo)]),
    "trelk_flic_next": (_int, [_handle]),
    "trelk_flic_seek": (_int, [_handle, _int32]),
    "trelk_flic_frame": (_int32, [_handle]),
    "trelk_flic_pixels": (_bytes, [_handle, ctypes.POINTER(ctypes.c_size_t)]),
    "trelk_flic_color_map": (_bytes, [_handle]),
    "trelk_flic_rgb": (_int, [_handle, ctypes.c_void_p, ctypes.c_size_t, _int]),
    "trelk_flic_create": (_int, [ctypes.c_char_p, _int, _int32, _int32, ctypes.c_double, _out_handle]),
    "trelk_flic_add_frame": (_int, [_handle, ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p]),
    "trelk_flic_finish": (_int, [_handle]),
    "trelk_flic_abandon": (None, [_handle]),
    "trelk_voc_open_path": (_int, [ctypes.c_char_p, _out_handle]),
    "trelk_voc_open_memory": (_int, [ctypes.c_void_p, ctypes.c_size_t, _out_handle]),
    "trelk_voc_open_reader": (_int, [read_fn, ctypes.c_void_p, ctypes.c_uint64, _out_handle]),
    "trelk_voc_close": (None, [_handle]),
    "trelk_voc_get_info": (_int, [_handle, ctypes.POINTER(VocInfo)]),
    "trelk_voc_get_block": (_int, [_handle, _int32, ctypes.POINTER(VocBlock)]),
    "trelk_voc_render_begin": (_int, [_handle, _int32, _int, _int]),
    "trelk_voc_render": (
        _int32,
        [_handle, ctypes.c_void_p, _int32, ctypes.POINTER(VocMarker), _int32, ctypes.POINTER(_int32)],
    ),
    "trelk_voc_read_pcm": (_int32, [_handle, ctypes.c_void_p, _int32, ctypes.POINTER(VocPcmFormat)]),
}


def _load():
    # A build tree's library, named by the variable, before the installed one.
    name = os.environ.get(LIBRARY_VARIABLE) or SONAME
    try:
        library = ctypes.CDLL(name)
    except OSError as error:
        raise ImportError(f"trelk needs the library {name} (Debian's libtrelk0, or {LIBRARY_VARIABLE} naming "
                          f"a built one): {error}") from error
    for call, (result, arguments) in _CALLS.items():
        # A call an older library lacks fails when it is made, not at import.
        try:
            function = getattr(library, call)
        except AttributeError:
            continue
        function.restype = result
        function.argtypes = arguments
    return library


lib = _load()
