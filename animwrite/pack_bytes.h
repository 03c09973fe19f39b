// SPDX-License-Identifier: MIT
// Byte-level helpers shared by the packers: the even-length pad that chunks
// need, distances inside a block, and eight pixels compared at once.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

#include "pcsvc/block_ops.h"
#include "pcsvc/byte_order.h"

// Rounds an end position up to an even address. The pad byte is set to 0 so
// that the same frames always give the same file bytes.
inline uint8_t* pad_to_even(uint8_t* end) {
    if (ptr_to_linear(end) & 1) *end = 0;
    return ptr_normalise_even(end);
}

// Byte distance between two positions of one block.
inline uint32_t byte_distance(const void* start, const void* end) {
    return ptr_to_linear(end) - ptr_to_linear(start);
}

// Eight pixels as one word, the first pixel in the lowest byte; of fewer
// than eight available, the missing ones read as 0.
inline uint64_t load_pixels(const uint8_t* p, int32_t available) {
    uint64_t word = 0;
    if (available >= 8) {
        std::memcpy(&word, p, 8);
    } else {
        uint8_t bytes[8] = {};
        std::memcpy(bytes, p, static_cast<size_t>(available));
        std::memcpy(&word, bytes, 8);
    }
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

// Bit k set where byte k of the word is not zero.
inline uint32_t nonzero_bytes(uint64_t word) {
    constexpr uint64_t LOW7 = 0x7F7F7F7F7F7F7F7Fu;
    const uint64_t high = (((word & LOW7) + LOW7) | word) & ~LOW7;
    return static_cast<uint32_t>(((high >> 7) * 0x0102040810204080u) >> 56);
}
