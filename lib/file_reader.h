// SPDX-License-Identifier: MIT
// Opening by path as opening through a reader: a file's bytes read where
// they are asked for, through the file services.
#pragma once
#include <cstdint>

#include "pcsvc/file_services.h"
#include "trelk/export.h"

struct OpenFile {
    FileHandle handle;
    uint64_t size;
};

// TRELK_OK with the file open, TRELK_ERR_NO_FILE, or TRELK_ERR_READ when its
// size cannot be had.
int open_file(const char* path, OpenFile* file);
void close_file(OpenFile* file);
// A trelk_read_fn over an OpenFile.
int64_t read_open_file(void* file, uint64_t offset, void* buffer, size_t bytes);
