// SPDX-License-Identifier: MIT
// Handles, transfers and positioning over POSIX descriptors.
//
// A handle is the descriptor number itself. Descriptors 0 to 4 are never
// handed out (a new descriptor below 5 is moved up) and count as not open, so
// 0 keeps meaning "no handle" and a stray call on it can neither wait on the
// terminal nor close a standard stream. Handles stay below 32,768 so that
// callers can pass them on as non-negative signed 16-bit results.
#include "pcsvc/file_services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "pcsvc/file_services_testing.h"

namespace {

constexpr int FIRST_HANDLE = 5;
constexpr int LAST_HANDLE = INT16_MAX;

bool handed_out(FileHandle handle) {
    return handle >= FIRST_HANDLE && handle <= LAST_HANDLE;
}

thread_local FilePieceLog last_transfer{};

// Takes ownership of a fresh descriptor and returns it as a handle, or 0
// (closing it) when it cannot be one.
FileHandle adopt_descriptor(int fd) {
    if (fd < 0) return 0;
    if (fd < FIRST_HANDLE) {
        int moved = fcntl(fd, F_DUPFD_CLOEXEC, FIRST_HANDLE);
        close(fd);
        if (moved < 0) return 0;
        fd = moved;
    }
    if (fd > LAST_HANDLE) {
        close(fd);
        return 0;
    }
    return static_cast<FileHandle>(fd);
}

void log_piece(int32_t buffer_offset, int32_t size_bytes) {
    if (last_transfer.pieces < FILE_PIECE_LOG_MAX)
        last_transfer.piece[last_transfer.pieces] = FilePiece{buffer_offset, size_bytes};
    ++last_transfer.pieces;
}

// Moves `count` bytes in pieces of at most FILE_PIECE_MAX, stopping at the
// first piece that fails or moves less than it asked for. `move` is read or
// write; the buffer is walked as bytes.
template <typename Buffer, typename Move>
int32_t file_transfer(FileHandle handle, Buffer* buffer, int32_t count, Move move) {
    last_transfer.pieces = 0;
    if (!handed_out(handle)) return 0;
    int32_t total = 0;
    int32_t remaining = count;
    while (remaining > 0) {
        const int32_t piece = remaining < FILE_PIECE_MAX ? remaining : FILE_PIECE_MAX;
        log_piece(total, piece);
        ssize_t moved;
        do {
            moved = move(handle, buffer + total, static_cast<size_t>(piece));
        } while (moved < 0 && errno == EINTR);
        if (moved < 0) break;
        total += static_cast<int32_t>(moved);
        remaining -= static_cast<int32_t>(moved);
        if (moved < piece) break;
    }
    return total;
}

}  // namespace

FileHandle file_open(const char* name, uint16_t access_mode) {
    // Low three bits choose the access; sharing and inheritance bits have no
    // meaning here and are ignored.
    int flags;
    switch (access_mode & 0x07) {
        case 0:
            flags = O_RDONLY;
            break;
        case 1:
            flags = O_WRONLY;
            break;
        case 2:
            flags = O_RDWR;
            break;
        default:
            return 0;
    }
    // Opened without waiting, so that a named pipe nobody writes to opens
    // at once (and reads as empty) instead of holding the caller for ever;
    // reads and writes then wait as they do on any file.
    int fd = open(name, flags | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return 0;
    // A directory is not a file to DOS.
    struct stat info;
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode) || fcntl(fd, F_SETFL, flags) != 0) {
        close(fd);
        return 0;
    }
    return adopt_descriptor(fd);
}

FileHandle file_create(const char* name) {
    return adopt_descriptor(open(name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
}

FileHandle file_adopt(int descriptor) {
    return adopt_descriptor(descriptor);
}

FileHandle file_duplicate(FileHandle handle) {
    if (!handed_out(handle)) {
        errno = EBADF;
        return 0;
    }
    return adopt_descriptor(fcntl(handle, F_DUPFD_CLOEXEC, FIRST_HANDLE));
}

void file_close(FileHandle handle) {
    if (handed_out(handle)) close(handle);
}

int32_t file_read(FileHandle handle, void* buffer, int32_t count) {
    return file_transfer(handle, static_cast<uint8_t*>(buffer), count,
                         [](int fd, uint8_t* at, size_t n) { return read(fd, at, n); });
}

int32_t file_read_at(FileHandle handle, int32_t position, void* buffer, int32_t count) {
    if (position < 0) return 0;
    off_t at = position;
    return file_transfer(handle, static_cast<uint8_t*>(buffer), count, [&at](int fd, uint8_t* to, size_t n) {
        const ssize_t got = pread(fd, to, n, at);
        if (got > 0) at += got;
        return got;
    });
}

int32_t file_write(FileHandle handle, const void* buffer, int32_t count) {
    return file_transfer(handle, static_cast<const uint8_t*>(buffer), count,
                         [](int fd, const uint8_t* at, size_t n) { return write(fd, at, n); });
}

int32_t file_seek(FileHandle handle, int32_t position, uint16_t origin) {
    if (!handed_out(handle)) return -1;
    int whence;
    switch (origin & 0xFF) {
        case SEEK_FROM_START:
            whence = SEEK_SET;
            break;
        case SEEK_FROM_CURRENT:
            whence = SEEK_CUR;
            break;
        case SEEK_FROM_END:
            whence = SEEK_END;
            break;
        default:
            return -1;
    }
    // A position before the start fails and leaves the position where it was;
    // so does one beyond what a signed 32-bit result can say.
    const off_t was = lseek(handle, 0, SEEK_CUR);
    const off_t at = lseek(handle, static_cast<off_t>(position), whence);
    if (at < 0) return -1;
    if (at > INT32_MAX) {
        lseek(handle, was, SEEK_SET);
        return -1;
    }
    return static_cast<int32_t>(at);
}

int32_t file_tell(FileHandle handle) {
    return file_seek(handle, 0, SEEK_FROM_CURRENT);
}

const FilePieceLog& file_last_transfer() {
    return last_transfer;
}
