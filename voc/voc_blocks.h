// SPDX-License-Identifier: MIT
// One VOC block as it stands in the file: the type, the stated length and the
// fields of its fixed part.
#pragma once
#include <cstdint>

#include "voc/voc_format.h"

// The most bytes a block's header and fixed fields take (type 9).
constexpr int32_t VOC_BLOCK_HEAD_MAX = 16;

struct VocBlock {
    uint8_t type;
    int64_t offset;       // of the type byte
    uint32_t length;      // payload length as stated; 0 for type 0
    int64_t next_offset;  // where the next block begins by the stated length
    // Sound blocks (1, 2, 9): where the sound bytes begin and how many the
    // length states. The file may hold fewer.
    int64_t data_offset;
    uint32_t data_length;
    // False when the stated length cannot hold the block's fixed fields, or
    // a field is unusable (a zero rate, no channels): the block is passed over.
    bool usable;
    // Types 1, 3, 8, 9 (the rate of type 8 is over both channels already).
    uint16_t time_constant;
    VocRate rate;
    uint16_t codec;
    uint8_t channels;
    uint8_t bits;             // type 9
    uint32_t silence_frames;  // type 3: length + 1
    uint16_t marker;          // type 4
    uint16_t repeat_count;    // type 6
};

// Reads the block at `offset` from the `available` bytes at `bytes` (which
// start at that offset). Returns false when they end before its header and
// fixed fields: the data ends there.
bool voc_parse_block(const uint8_t* bytes, int32_t available, int64_t offset, VocBlock& block);
