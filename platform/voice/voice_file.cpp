// SPDX-License-Identifier: MIT
#include "platform/voice/detail/voice_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "pcsvc/voice_kit.h"
#include "platform/voice/detail/voice_dos_error.h"

namespace {

uint16_t fail(VoiceFile& file, uint16_t error) {
    file.error = error;
    file.dos_error = voice_dos_error_from_errno(errno);
    return error;
}

// DOS refuses a read from a handle opened for writing only as access
// denied, where the host calls the descriptor bad.
void fail_read(VoiceFile& file) {
    const int reason = errno;
    fail(file, VOICE_ERR_READ);
    const int flags = reason == EBADF ? fcntl(file.handle, F_GETFL) : -1;
    if (flags >= 0 && (flags & O_ACCMODE) == O_WRONLY) file.dos_error = DOS_ERROR_ACCESS_DENIED;
}

}  // namespace

uint16_t voice_file_open(VoiceFile& file, FileHandle handle) {
    file = VoiceFile{0, 0, 0, 0};
    file.handle = file_duplicate(handle);
    if (file.handle == 0) return fail(file, VOICE_ERR_READ);
    // The voice may start anywhere in a file of any size: the position is
    // taken in full, beyond the file layer's 32-bit seeks.
    const off_t position = lseek(file.handle, 0, SEEK_CUR);
    if (position < 0) {
        const uint16_t error = fail(file, VOICE_ERR_SEEK);
        voice_file_close(file);
        return error;
    }
    file.base = position;
    return 0;
}

void voice_file_close(VoiceFile& file) {
    file_close(file.handle);
    file.handle = 0;
}

int32_t voice_file_read_at(void* context, int64_t position, uint8_t* buffer, int32_t count) {
    VoiceFile& file = *static_cast<VoiceFile*>(context);
    if (lseek(file.handle, static_cast<off_t>(file.base + position), SEEK_SET) < 0) {
        fail(file, VOICE_ERR_SEEK);
        return -1;
    }
    // The file layer moves the bytes in its pieces and stops at a short
    // one; reading on after it tells the end of the file (nothing more, no
    // error) from a read that fails part way.
    int32_t total = 0;
    while (total < count) {
        errno = 0;
        const int32_t got = file_read(file.handle, buffer + total, count - total);
        if (got < count - total && errno != 0) {
            fail_read(file);
            return -1;
        }
        if (got == 0) break;
        total += got;
    }
    return total;
}
