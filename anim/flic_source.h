// SPDX-License-Identifier: MIT
// Where the general FLIC reader takes a file's bytes from: anything that can
// copy bytes at an offset. Two come with the library, a file opened through
// the file services and bytes in memory that the caller keeps. A source
// holds no state of its own beyond `user`, so readers on sources of their
// own may run in several threads at once.
#pragma once
#include <cstdint>

#include "pcsvc/file_services.h"

struct FlicSource {
    // Copies up to `count` bytes from `offset` into `buffer` and gives the
    // number copied: fewer than asked at the end of the data or on failure.
    int32_t (*read)(const FlicSource* source, int32_t offset, uint8_t* buffer, int32_t count);
    int32_t size;  // bytes in the whole file
    void* user;    // the source's own: a handle, a buffer, whatever `read` needs
};

inline int32_t flic_source_read(const FlicSource* source, int32_t offset, void* buffer, int32_t count) {
    return source->read(source, offset, static_cast<uint8_t*>(buffer), count);
}

// A source over an open handle, which stays the caller's; the handle's
// position is moved by every read. `size` is -1 when the file cannot be
// measured.
FlicSource flic_file_source(FileHandle handle);
// A source over `size` bytes that the caller keeps for as long as the
// source is read.
FlicSource flic_memory_source(const uint8_t* bytes, int32_t size);
