#include "platform/voice/voice_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/voice/voice_dos_error.h"
#include "pcsvc/voice_kit.h"

namespace {

// Handles below 5 stand for DOS's standard devices; the duplicate stays clear of them.
constexpr int LOWEST_DESCRIPTOR = 5;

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
    const int flags = reason == EBADF ? fcntl(file.descriptor, F_GETFL) : -1;
    if (flags >= 0 && (flags & O_ACCMODE) == O_WRONLY) file.dos_error = DOS_ERROR_ACCESS_DENIED;
}

}  // namespace

uint16_t voice_file_open(VoiceFile& file, FileHandle handle) {
    file = VoiceFile{-1, 0, 0, 0};
    file.descriptor = fcntl(handle, F_DUPFD_CLOEXEC, LOWEST_DESCRIPTOR);
    if (file.descriptor < 0) return fail(file, VOICE_ERR_READ);
    const off_t position = lseek(file.descriptor, 0, SEEK_CUR);
    if (position < 0) {
        const uint16_t error = fail(file, VOICE_ERR_SEEK);
        voice_file_close(file);
        return error;
    }
    file.base = position;
    return 0;
}

void voice_file_close(VoiceFile& file) {
    if (file.descriptor >= 0) close(file.descriptor);
    file.descriptor = -1;
}

int32_t voice_file_read_at(void* context, int64_t position, uint8_t* buffer, int32_t count) {
    VoiceFile& file = *static_cast<VoiceFile*>(context);
    if (lseek(file.descriptor, static_cast<off_t>(file.base + position), SEEK_SET) < 0) {
        fail(file, VOICE_ERR_SEEK);
        return -1;
    }
    int32_t total = 0;
    while (total < count) {
        const int32_t piece = std::min(count - total, FILE_PIECE_MAX);
        const ssize_t got = read(file.descriptor, buffer + total, static_cast<size_t>(piece));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            fail_read(file);
            return -1;
        }
        if (got == 0) break;
        total += static_cast<int32_t>(got);
    }
    return total;
}
