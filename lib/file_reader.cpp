// SPDX-License-Identifier: MIT
#include "lib/file_reader.h"

#include <cstdint>

#include "trelk/status.h"

namespace {

// Opens a file by path, takes its length from a seek to its end, and then serves reads through a
// callback that seeks to the wanted offset before each one.
constexpr uint16_t ACCESS_READ = 0;

}  // namespace

int open_file(const char* path, OpenFile* file) {
    *file = OpenFile{};
    file->handle = file_open(path, ACCESS_READ);
    if (file->handle == 0) return TRELK_ERR_NO_FILE;
    const int32_t size = file_seek(file->handle, 0, SEEK_FROM_END);
    if (size < 0) {
        close_file(file);
        return TRELK_ERR_READ;
    }
    file->size = static_cast<uint64_t>(size);
    return TRELK_OK;
}

void close_file(OpenFile* file) {
    if (file->handle != 0) file_close(file->handle);
    *file = OpenFile{};
}

int64_t read_open_file(void* context, uint64_t offset, void* buffer, size_t bytes) {
    const auto* file = static_cast<const OpenFile*>(context);
    if (offset >= file->size) return 0;
    const uint64_t left = file->size - offset;
    // Cut at the end of the file: 100 bytes asked for at offset 950 of 1000 become 50. Getting
    // fewer than that is a failure, not an end.
    const auto wanted = static_cast<int32_t>(bytes < left ? bytes : left);
    if (file_seek(file->handle, static_cast<int32_t>(offset), SEEK_FROM_START) < 0) return -1;
    const int32_t got = file_read(file->handle, buffer, wanted);
    return got == wanted ? got : -1;
}
