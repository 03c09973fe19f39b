// SPDX-License-Identifier: MIT
// Creating FLI files frame by frame, finished with a ring frame.
#pragma once
#include <cstdint>

#include "anim/errors.h"
#include "anim/fli_format.h"
#include "anim/screen.h"
#include "pcsvc/file_services.h"

// The handle positioned at offset 128, or ERR_CREATE / ERR_WRITE.
int16_t anim_create(const char* name, FliHeader* header, int16_t speed);
// The same on a file the caller has made and opened for reading and
// writing; the handle stays open whatever the result.
ErrCode anim_begin(FileHandle handle, FliHeader* header, int16_t speed);
// ERR_UNKNOWN, with nothing written, when `previous` is null for a kind
// other than FLI_BRUN.
ErrCode anim_write_frame(FileHandle handle, FliHeader* header, const Screen* screen, const Screen* previous,
                         uint16_t kind, uint16_t frame_increment);
ErrCode anim_write_next(FileHandle handle, FliHeader* header, const Screen* screen, const Screen* previous);
// Appends a frame record packed elsewhere by pack_frame and counts it as
// anim_write_frame does.
ErrCode anim_write_record(FileHandle handle, FliHeader* header, const uint8_t* record, uint32_t length,
                          uint16_t frame_increment);
// Does not close the file.
ErrCode anim_finish(FileHandle handle, FliHeader* header, const Screen* last, Screen* spare);
