// SPDX-License-Identifier: MIT
// DOS error codes for what the host's file calls report.
#pragma once
#include <cstdint>

enum : uint16_t {
    DOS_ERROR_INVALID_FUNCTION = 1,
    DOS_ERROR_FILE_NOT_FOUND = 2,
    DOS_ERROR_PATH_NOT_FOUND = 3,
    DOS_ERROR_TOO_MANY_FILES = 4,
    DOS_ERROR_ACCESS_DENIED = 5,
    DOS_ERROR_INVALID_HANDLE = 6,
    DOS_ERROR_NO_MEMORY = 8,
    DOS_ERROR_WRITE_PROTECTED = 19,
    DOS_ERROR_SEEK = 25,
    DOS_ERROR_READ_FAULT = 30,
    DOS_ERROR_GENERAL_FAILURE = 31,
    DOS_ERROR_DISK_FULL = 39,
};

uint16_t voice_dos_error_from_errno(int error_number);
