// Byte-level helpers shared by the packers: the even-length pad that chunks
// need, and distances inside a block.
#pragma once
#include <cstdint>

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
