// SPDX-License-Identifier: MIT
#include "voc/voc_blocks.h"

#include "pcsvc/byte_order.h"
namespace {

// Bytes of fixed fields after the 4-byte block header.
int32_t fixed_bytes(uint8_t type) {
    switch (type) {
        case VOC_BLOCK_SOUND:
            return 2;
        case VOC_BLOCK_SILENCE:
            return 3;
        case VOC_BLOCK_MARKER:
        case VOC_BLOCK_REPEAT:
            return 2;
        case VOC_BLOCK_EXTENDED:
            return 4;
        case VOC_BLOCK_SOUND_EXT:
            return 12;
        default:
            return 0;
    }
}

}  // namespace

bool voc_parse_block(const uint8_t* bytes, int32_t available, int64_t offset, VocBlock& block) {
    block = VocBlock{};
    block.offset = offset;
    if (available < 1) return false;
    block.type = bytes[0];
    if (block.type == VOC_BLOCK_END) {
        block.next_offset = offset + 1;
        block.usable = true;
        return true;
    }
    if (available < 4) return false;
    block.length = le_u24(bytes + 1);
    block.next_offset = offset + 4 + block.length;
    const int32_t fixed = fixed_bytes(block.type);
    if (available < 4 + fixed) return false;
    block.usable = block.length >= static_cast<uint32_t>(fixed);
    if (!block.usable) return true;
    const uint8_t* p = bytes + 4;
    block.data_offset = offset + 4 + fixed;
    switch (block.type) {
        case VOC_BLOCK_SOUND:
            block.time_constant = p[0];
            block.rate = voc_rate_from_time_constant(p[0]);
            block.codec = p[1];
            block.channels = 1;
            block.bits = block.codec == VOC_CODEC_PCM8 ? 8 : 0;
            block.data_length = block.length - 2;
            break;
        case VOC_BLOCK_CONTINUE:
            block.data_length = block.length;
            break;
        case VOC_BLOCK_SILENCE:
            block.silence_frames = le_u16(p) + 1u;
            block.time_constant = p[2];
            block.rate = voc_rate_from_time_constant(p[2]);
            block.channels = 1;
            break;
        case VOC_BLOCK_MARKER:
            block.marker = le_u16(p);
            break;
        case VOC_BLOCK_REPEAT:
            block.repeat_count = le_u16(p);
            break;
        case VOC_BLOCK_EXTENDED:
            block.time_constant = le_u16(p);
            block.codec = p[2];
            block.channels = static_cast<uint8_t>(p[3] + 1);
            block.rate = voc_rate_from_time_constant16(block.time_constant, block.channels);
            block.usable = p[3] <= 1;
            break;
        case VOC_BLOCK_SOUND_EXT: {
            block.rate = {le_u32(p), 1};
            block.bits = p[4];
            block.channels = p[5];
            block.codec = le_u16(p + 6);
            // Some old writers mark 16-bit PCM with codec 0 and 16 bits.
            if (block.codec == VOC_CODEC_PCM8 && block.bits == 16) block.codec = VOC_CODEC_PCM16;
            block.data_length = block.length - 12;
            block.usable = block.rate.num != 0 && block.channels >= 1 && block.channels <= 2;
            break;
        }
        default:
            break;
    }
    return true;
}
