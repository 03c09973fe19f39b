#include "anim/reader.h"

#include "anim/decoder.h"
#include "pcsvc/block_ops.h"

namespace {

constexpr int32_t FLI_HEADER_BYTES = sizeof(FliHeader);
constexpr int32_t FRAME_HEADER_BYTES = sizeof(FrameHeader);
// One frame's chunk data is held in one block, and blocks have 16-bit sizes.
constexpr uint32_t FRAME_DATA_MAX = 0xFFFF;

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
    if (header.magic != FLI_FRAME_MAGIC) return ERR_DAMAGED;
    // A size below 16 would make the body's length negative: the record is
    // too short to hold even its own header.
    if (header.size < static_cast<uint32_t>(FRAME_HEADER_BYTES)) return ERR_SHORT_FILE;
    uint32_t data_bytes = header.size - FRAME_HEADER_BYTES;
    if (data_bytes == 0) return ERR_OK;
    // A body that no block can hold is refused like a block that cannot be
    // had; the body is left unread.
    if (data_bytes > FRAME_DATA_MAX) return ERR_NO_MEMORY;

    auto* data = static_cast<uint8_t*>(far_alloc(static_cast<uint16_t>(data_bytes)));
    if (data == nullptr) return ERR_NO_MEMORY;
    auto wanted = static_cast<int32_t>(data_bytes);
    if (file_read(handle, data, wanted) != wanted) {
        far_free(data);
        return ERR_SHORT_FILE;
    }
    decode_frame(screen, &header, data, wanted, upload_colors);
    far_free(data);
    return ERR_OK;
}

ErrCode anim_next_frame(FileHandle handle) { return anim_read_frame(handle, &display_screen, 1); }
