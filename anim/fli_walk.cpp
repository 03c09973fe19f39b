// SPDX-License-Identifier: MIT
#include "anim/fli_walk.h"

// Sorts a frame record by its header alone, testing the minimum size before the data length, since
// size 10 less 16 would wrap to 4294967290.
FliRecordCheck fli_check_record(const FrameHeader* header, uint32_t data_max) {
    const bool prefix = header->magic == FLC_PREFIX_MAGIC;
    if (header->magic != FLI_FRAME_MAGIC && !prefix) return FLI_RECORD_BAD_MAGIC;
    if (header->size < static_cast<uint32_t>(FRAME_HEADER_BYTES)) return FLI_RECORD_TOO_SHORT;
    if (fli_record_data_bytes(header) > data_max) return FLI_RECORD_TOO_LONG;
    return prefix ? FLI_RECORD_PREFIX : FLI_RECORD_FRAME;
}
