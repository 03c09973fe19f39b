// SPDX-License-Identifier: MIT
// Opening FLI files and reading frame records onto Screens.
#pragma once
#include <cstdint>

#include "anim/errors.h"
#include "anim/fli_format.h"
#include "anim/screen.h"
#include "pcsvc/file_services.h"

// The handle (positioned at offset 128), or ERR_NO_FILE / ERR_NOT_FLI.
int16_t anim_open(const char* name, FliHeader* header);
ErrCode anim_read_frame(FileHandle handle, Screen* screen, int16_t upload_colors);
// What the classic reader makes of a record header: ERR_OK for a frame whose
// data it reads, ERR_DAMAGED for anything but a frame, ERR_SHORT_FILE for a
// size below the header's own, ERR_NO_MEMORY for more data than a block holds.
ErrCode anim_check_record(const FrameHeader* header);
// anim_read_frame onto display_screen with colour upload.
ErrCode anim_next_frame(FileHandle handle);
