// SPDX-License-Identifier: MIT
#include "anim/reader.h"

#include "anim/decoder.h"
#include "anim/fli_walk.h"
#include "pcsvc/block_ops.h"

namespace {

constexpr uint16_t ACCESS_READ = 0;

}  // namespace

int16_t anim_open(const char* name, FliHeader* header) {
    FileHandle handle = file_open(name, ACCESS_READ);
    if (handle == 0) return ERR_NO_FILE;
    if (file_read(handle, header, FLI_HEADER_BYTES) != FLI_HEADER_BYTES || header->magic != FLI_FILE_MAGIC) {
        file_close(handle);
        return ERR_NOT_FLI;
    }
    return static_cast<int16_t>(handle);
}

ErrCode anim_read_frame(FileHandle handle, Screen* screen, int16_t upload_colors) {
    FrameHeader header;
    if (file_read(handle, &header, FRAME_HEADER_BYTES) != FRAME_HEADER_BYTES) return ERR_SHORT_FILE;
    if (const ErrCode check = anim_check_record(&header); check != ERR_OK) return check;
    const uint32_t data_bytes = fli_record_data_bytes(&header);
    if (data_bytes == 0) return ERR_OK;

    auto* data = static_cast<uint8_t*>(far_alloc(static_cast<uint16_t>(data_bytes)));
    if (data == nullptr) return ERR_NO_MEMORY;
    auto wanted = static_cast<int32_t>(data_bytes);
    if (file_read(handle, data, wanted) != wanted) {
        far_free(data);
        return ERR_SHORT_FILE;
    }
    anim_decode_frame(screen, &header, data, wanted, upload_colors);
    far_free(data);
    return ERR_OK;
}

ErrCode anim_check_record(const FrameHeader* header) {
    switch (fli_check_record(header, FLI_FRAME_DATA_MAX)) {
        case FLI_RECORD_FRAME:
            return ERR_OK;
        case FLI_RECORD_PREFIX:  // only frames belong in an FLI file
        case FLI_RECORD_BAD_MAGIC:
            return ERR_DAMAGED;
        case FLI_RECORD_TOO_SHORT:
            // The body's length would be negative: the record is too short
            // to hold even its own header.
            return ERR_SHORT_FILE;
        case FLI_RECORD_TOO_LONG:
            // A body that no block can hold is refused like a block that
            // cannot be had; the body is left unread.
            return ERR_NO_MEMORY;
    }
    return ERR_DAMAGED;
}

ErrCode anim_next_frame(FileHandle handle) {
    return anim_read_frame(handle, &display_screen, 1);
}
