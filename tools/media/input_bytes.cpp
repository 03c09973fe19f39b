// SPDX-License-Identifier: MIT
#include "tools/media/input_bytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Reads until `count` bytes or the end; -1 on failure.
ssize_t read_fully(int fd, uint8_t* buffer, size_t count) {
    size_t total = 0;
    // One read may return less than asked, above all from a pipe, so only a read of 0 bytes counts
    // as the end.
    while (total < count) {
        const ssize_t got = read(fd, buffer + total, count - total);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        total += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(total);
}

}  // namespace

InputBytes::~InputBytes() {
    // Only a mapping is released here; bytes that were read belong to the vector.
    if (mapping_ != nullptr) munmap(mapping_, size_);
    if (fd_ >= 0) close(fd_);
}

bool InputBytes::open(const std::string& path, size_t head_bytes, std::string* error) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd_ < 0 || fstat(fd_, &info) != 0) return *error = std::strerror(errno), false;
    // Opening a directory for reading succeeds, so it has to be refused separately.
    if (S_ISDIR(info.st_mode)) return *error = "is a directory", false;
    head_.resize(head_bytes);
    const ssize_t got = read_fully(fd_, head_.data(), head_bytes);
    if (got < 0) return *error = std::strerror(errno), false;
    // A file shorter than head_bytes leaves a shorter head.
    head_.resize(static_cast<size_t>(got));
    return true;
}

// Needs a successful open first, as it uses that descriptor and head.
bool InputBytes::load(std::string* error) {
    struct stat info {};
    if (fstat(fd_, &info) != 0) return *error = std::strerror(errno), false;
    if (S_ISREG(info.st_mode) && info.st_size > 0) {
        size_ = static_cast<size_t>(info.st_size);
        mapping_ = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
        if (mapping_ != MAP_FAILED) {
            data_ = static_cast<const uint8_t*>(mapping_);
            return true;
        }
        // Set back to null because the destructor unmaps whatever is not null, and MAP_FAILED is
        // not.
        mapping_ = nullptr;
        size_ = 0;
    }
    // Not a regular file, or one that cannot be mapped: the head is already
    // read, the rest follows it.
    read_ = head_;
    if (S_ISREG(info.st_mode) && lseek(fd_, static_cast<off_t>(head_.size()), SEEK_SET) < 0) {
        return *error = std::strerror(errno), false;
    }
    constexpr size_t PIECE = size_t{1} << 16;
    for (;;) {
        const size_t at = read_.size();
        read_.resize(at + PIECE);
        const ssize_t got = read_fully(fd_, read_.data() + at, PIECE);
        if (got < 0) return *error = std::strerror(errno), false;
        read_.resize(at + static_cast<size_t>(got));
        // read_fully stops short only at the end. With 70000 bytes after the head, the pieces are
        // 65536 and 4464, and the second ends the loop.
        if (static_cast<size_t>(got) < PIECE) break;
    }
    data_ = read_.data();
    size_ = read_.size();
    return true;
}
