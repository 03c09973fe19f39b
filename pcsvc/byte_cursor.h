// SPDX-License-Identifier: MIT
// A forward reader over a span of bytes that never reads outside it: every
// parser of file data (FLIC chunks and records, VOC headers and blocks)
// takes its bytes through one. A read that does not fit whole in what is
// left gives 0 and leaves the cursor at the end, so a caller that asked
// byte_cursor_has first gets exactly the file's bytes, and one that did not
// gets zeros, never a byte from beyond the span. Numbers are little-endian.
#pragma once
#include <cstdint>

#include "pcsvc/byte_order.h"

struct ByteCursor {
    const uint8_t* next;
    int32_t left;  // bytes from `next` to the end of the span
};

// `count` bytes from `bytes`; a negative count is an empty span.
inline ByteCursor byte_cursor(const uint8_t* bytes, int32_t count) {
    return {bytes, count > 0 ? count : 0};
}

inline bool byte_cursor_has(const ByteCursor& in, int32_t n) {
    return in.left >= n;
}

// Moves on by `n` bytes, or to the end when fewer are left.
inline void byte_cursor_skip(ByteCursor& in, int32_t n) {
    if (n > in.left) n = in.left;
    in.next += n;
    in.left -= n;
}

inline uint8_t byte_cursor_u8(ByteCursor& in) {
    if (in.left < 1) return 0;
    --in.left;
    return *in.next++;
}

// The little-endian number in the next `n` bytes (2, 3 or 4), read by `read`.
template <int32_t N, typename Read>
inline uint32_t byte_cursor_number(ByteCursor& in, Read read) {
    if (in.left < N) {
        byte_cursor_skip(in, in.left);
        return 0;
    }
    const uint32_t value = read(in.next);
    in.next += N;
    in.left -= N;
    return value;
}

inline uint16_t byte_cursor_u16(ByteCursor& in) {
    return static_cast<uint16_t>(byte_cursor_number<2>(in, le_u16));
}
inline uint32_t byte_cursor_u24(ByteCursor& in) {
    return byte_cursor_number<3>(in, le_u24);
}
inline uint32_t byte_cursor_u32(ByteCursor& in) {
    return byte_cursor_number<4>(in, le_u32);
}
