// Byte-level helpers shared by the packers: little-endian stores and the
// even-length pad that FLI_COLOR and FLI_LC chunks need.
#pragma once
#include <cstdint>

#include "pcsvc/block_ops.h"

inline void put_u16(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

inline void put_u32(uint8_t* p, uint32_t value) {
    put_u16(p, static_cast<uint16_t>(value));
    put_u16(p + 2, static_cast<uint16_t>(value >> 16));
}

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
