// SPDX-License-Identifier: MIT
#include "voc/voc_blocks.h"

#include "pcsvc/byte_cursor.h"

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

// Clears `block` first, so fields its type does not carry read as zero. The result says only
// whether the bytes sufficed; a block with `usable` false still returns true and has a next_offset
// to step over it by.
bool voc_parse_block(const uint8_t* bytes, int32_t available, int64_t offset, VocBlock& block) {
    block = VocBlock{};
    block.offset = offset;
    ByteCursor in = byte_cursor(bytes, available);
    if (!byte_cursor_has(in, 1)) return false;
    block.type = byte_cursor_u8(in);
    // The end block is a lone type byte with no length after it. Handled before the 3-byte check,
    // it is still recognised as the very last byte of a file.
    if (block.type == VOC_BLOCK_END) {
        block.next_offset = offset + 1;
        block.usable = true;
        return true;
    }
    if (!byte_cursor_has(in, 3)) return false;
    block.length = byte_cursor_u24(in);
    // The 4 covers the type byte and the 24-bit length: a block at 26 with length 1002 puts the
    // next at 1032.
    block.next_offset = offset + 4 + block.length;
    const int32_t fixed = fixed_bytes(block.type);
    if (!byte_cursor_has(in, fixed)) return false;
    // Keeps the subtractions from `length` below from wrapping round: a type 9 block of length 5
    // would otherwise state about 4 billion sound bytes.
    block.usable = block.length >= static_cast<uint32_t>(fixed);
    if (!block.usable) return true;
    block.data_offset = offset + 4 + fixed;
    switch (block.type) {
        case VOC_BLOCK_SOUND:
            block.time_constant = byte_cursor_u8(in);
            block.rate = voc_rate_from_time_constant(static_cast<uint8_t>(block.time_constant));
            block.codec = byte_cursor_u8(in);
            block.channels = 1;
            block.bits = block.codec == VOC_CODEC_PCM8 ? 8 : 0;
            block.data_length = block.length - 2;
            break;
        case VOC_BLOCK_CONTINUE:
            // Rate, codec and channels stay zero here; they have to come from the sound block
            // before.
            block.data_length = block.length;
            break;
        case VOC_BLOCK_SILENCE:
            block.silence_frames = byte_cursor_u16(in) + 1u;
            block.time_constant = byte_cursor_u8(in);
            block.rate = voc_rate_from_time_constant(static_cast<uint8_t>(block.time_constant));
            block.channels = 1;
            break;
        case VOC_BLOCK_MARKER:
            block.marker = byte_cursor_u16(in);
            break;
        case VOC_BLOCK_REPEAT:
            block.repeat_count = byte_cursor_u16(in);
            break;
        case VOC_BLOCK_EXTENDED: {
            block.time_constant = byte_cursor_u16(in);
            block.codec = byte_cursor_u8(in);
            const uint8_t mode = byte_cursor_u8(in);  // 0 mono, 1 stereo
            block.channels = static_cast<uint8_t>(mode + 1);
            block.rate = voc_rate_from_time_constant16(block.time_constant, block.channels);
            block.usable = mode <= 1;
            break;
        }
        case VOC_BLOCK_SOUND_EXT: {
            // The reads take 8 of the 12 fixed bytes; the other 4 go unread but are already
            // counted in data_offset.
            block.rate = {byte_cursor_u32(in), 1};
            block.bits = byte_cursor_u8(in);
            block.channels = byte_cursor_u8(in);
            block.codec = byte_cursor_u16(in);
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
