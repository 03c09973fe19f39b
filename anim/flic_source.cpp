// SPDX-License-Identifier: MIT
#include "anim/flic_source.h"

#include <cstdint>
#include <cstring>

namespace {

// The handle is the whole of a file source's state, so it rides in `user`.
FileHandle source_handle(const FlicSource* source) {
    return static_cast<FileHandle>(reinterpret_cast<uintptr_t>(source->user));
}

int32_t read_file(const FlicSource* source, int32_t offset, uint8_t* buffer, int32_t count) {
    const FileHandle handle = source_handle(source);
    if (offset < 0 || file_seek(handle, offset, SEEK_FROM_START) != offset) return 0;
    return file_read(handle, buffer, count);
}

int32_t read_memory(const FlicSource* source, int32_t offset, uint8_t* buffer, int32_t count) {
    if (offset < 0 || offset >= source->size || count <= 0) return 0;
    const int32_t there = source->size - offset < count ? source->size - offset : count;
    std::memcpy(buffer, static_cast<const uint8_t*>(source->user) + offset, static_cast<size_t>(there));
    return there;
}

}  // namespace

FlicSource flic_file_source(FileHandle handle) {
    const int32_t size = file_seek(handle, 0, SEEK_FROM_END);
    return FlicSource{read_file, size, reinterpret_cast<void*>(uintptr_t{handle})};
}

FlicSource flic_memory_source(const uint8_t* bytes, int32_t size) {
    // The bytes are only ever read; `user` is untyped so that any source fits.
    return FlicSource{read_memory, size < 0 ? 0 : size, const_cast<uint8_t*>(bytes)};
}
