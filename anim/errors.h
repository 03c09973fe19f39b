// SPDX-License-Identifier: MIT
// Result codes of the animation library: 0 success, negative failure.
// Operations that return a file handle use non-negative values for it.
#pragma once
#include <cstdint>

using ErrCode = int16_t;

enum : ErrCode {
    ERR_OK = 0,
    ERR_UNKNOWN = -1,
    ERR_NO_MEMORY = -2,
    ERR_NO_FILE = -3,
    ERR_CREATE = -4,
    ERR_NOT_FLI = -5,
    ERR_DAMAGED = -6,
    ERR_RESOLUTION = -7,
    ERR_SHORT_FILE = -8,
    ERR_WRITE = -9,
    ERR_SEEK = -10,
};

// Never null; any non-negative code reads as success.
const char* anim_error_text(ErrCode code);
