// SPDX-License-Identifier: MIT
// The blocks of a VOC file in file order, as an inspector shows them: each
// with the sound format it plays with and how long it lasts.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "voc/voc_blocks.h"

struct VocBlockInfo {
    VocBlock block;
    bool plays;  // sound or silence with a usable format
    VocRate rate;
    uint16_t codec;
    uint8_t channels;
    int64_t data_present;  // sound bytes the file really holds
    int64_t frames;
    double seconds;
    bool truncated;    // the stated length runs past the end of the file
    std::string text;  // type 5, up to its NUL
};

struct VocInfo {
    VocHeader header;
    std::vector<VocBlockInfo> blocks;
    bool has_end_block;
    // Bytes at the end that are no whole block: too few for a block head, or
    // a head of no known type that claims more than the file holds (as a
    // block length written short leaves behind). 0 when there are none.
    int64_t damaged_tail_offset;
    int64_t damaged_tail_bytes;
};

// False when the header is not a VOC header. Blocks are listed up to a type 0
// block, the end of the file or a damaged tail.
bool voc_read_info(const uint8_t* bytes, int64_t size, VocInfo& info);

// How long the blocks play with their repeats played out, an endless repeat
// once. Worked out from the list, so a file of nested repeats that would
// play for ages is measured at once.
double voc_info_played_seconds(const VocInfo& info);
