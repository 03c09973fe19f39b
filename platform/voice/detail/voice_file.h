// SPDX-License-Identifier: MIT
// The driver's own duplicate of the voice file handle, read as a VocSource
// through the file layer. Positions count from where the handle stood when
// output was started.
#pragma once
#include <cstdint>

#include "pcsvc/file_services.h"

struct VoiceFile {
    FileHandle handle;  // 0 when none
    int64_t base;       // file position of the VOC header
    // The failure that ended reading: a driver error code with its DOS error.
    uint16_t error;
    uint16_t dos_error;
};

// Duplicates `handle` and finds where it stands. 0, or VOICE_ERR_READ /
// VOICE_ERR_SEEK with file.dos_error set.
uint16_t voice_file_open(VoiceFile& file, FileHandle handle);
void voice_file_close(VoiceFile& file);
// VocSource reader; the context is the VoiceFile.
int32_t voice_file_read_at(void* context, int64_t position, uint8_t* buffer, int32_t count);
