// SPDX-License-Identifier: MIT
#include "platform/voice/detail/voice_dos_error.h"

#include <cerrno>

// Maps the host's errno values onto fewer DOS codes, so several share one: EACCES, EPERM and
// EISDIR all give 5.
uint16_t voice_dos_error_from_errno(int error_number) {
    switch (error_number) {
        case ENOENT:
            return DOS_ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
        case ENAMETOOLONG:
            return DOS_ERROR_PATH_NOT_FOUND;
        case EMFILE:
        case ENFILE:
            return DOS_ERROR_TOO_MANY_FILES;
        case EACCES:
        case EPERM:
        case EISDIR:
            return DOS_ERROR_ACCESS_DENIED;
        case EBADF:
            return DOS_ERROR_INVALID_HANDLE;
        case ENOMEM:
            return DOS_ERROR_NO_MEMORY;
        case EROFS:
            return DOS_ERROR_WRITE_PROTECTED;
        case ESPIPE:
        // EOVERFLOW means an offset too large for its type, so it counts as a failed seek.
        case EOVERFLOW:
            return DOS_ERROR_SEEK;
        case EIO:
            return DOS_ERROR_READ_FAULT;
        case ENOSPC:
            return DOS_ERROR_DISK_FULL;
        case EINVAL:
            return DOS_ERROR_INVALID_FUNCTION;
        // Unlisted values, 0 among them, give 31, so the result is never 0.
        default:
            return DOS_ERROR_GENERAL_FAILURE;
    }
}
