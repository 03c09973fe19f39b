// SPDX-License-Identifier: MIT
// How libpng's errors reach our code: the message is kept and control goes
// back to the caller's setjmp; warnings are dropped.
#pragma once
#include <png.h>

#include <cstdio>

struct PngFailure {
    char message[160];
};

// Handlers for png_create_*_struct, with a PngFailure as the error pointer.
inline void record_png_error(png_structp png, png_const_charp message) {
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message);
    png_longjmp(png, 1);
}

inline void ignore_png_warning(png_structp, png_const_charp) {}
