// SPDX-License-Identifier: MIT
// The bounded byte cursor: numbers at and past the end of its span.
#include "pcsvc/byte_cursor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Runs short lists of reads over small spans and checks the values, the bytes left and the final
// position. A case names its reads with this enum, take() turns them into cursor calls, and one
// loop compares the outcome. A read that does not fit gives 0 and uses up what was left.
enum class Read { U8, U16, U24, U32, SKIP3 };

// A skip reports 0, so the list of results has one entry per read and can be compared with the
// expected values as a whole.
uint32_t take(ByteCursor& in, Read read) {
    switch (read) {
        case Read::U8:
            return byte_cursor_u8(in);
        case Read::U16:
            return byte_cursor_u16(in);
        case Read::U24:
            return byte_cursor_u24(in);
        case Read::U32:
            return byte_cursor_u32(in);
        case Read::SKIP3:
            byte_cursor_skip(in, 3);
            return 0;
    }
    return 0;
}

// Each case reads from a span of its own bytes, which sit inside a larger
// buffer of 0xEE so that a read past the span would show.
struct Case {
    const char* name;
    std::vector<uint8_t> span;
    std::vector<Read> reads;
    std::vector<uint32_t> values;
    int32_t left;  // bytes left after the reads
};

TEST(ByteCursor, ReadsInsideTheSpanAndZerosPastIt) {
    // In "u32 one byte short" three bytes cannot fill the number, so it reads as 0 and takes them
    // along: the byte read after it finds nothing, and left is 0.
    const Case cases[] = {
        {"u16 little-endian", {0x34, 0x12}, {Read::U16}, {0x1234}, 0},
        {"u24 and a byte", {0x56, 0x34, 0x12, 0x9A}, {Read::U24, Read::U8}, {0x123456, 0x9A}, 0},
        {"u32 at the end exactly", {0x78, 0x56, 0x34, 0x12}, {Read::U32}, {0x12345678}, 0},
        {"u32 one byte short", {0x78, 0x56, 0x34}, {Read::U32, Read::U8}, {0, 0}, 0},
        {"u16 of one byte", {0x7F}, {Read::U16}, {0}, 0},
        {"byte of nothing", {}, {Read::U8, Read::U16}, {0, 0}, 0},
        {"what fits, then short", {1, 2, 3}, {Read::U16, Read::U16}, {0x0201, 0}, 0},
        {"skip inside", {1, 2, 3, 4, 5}, {Read::SKIP3, Read::U16}, {0, 0x0504}, 0},
        {"skip past the end", {1, 2}, {Read::SKIP3, Read::U8}, {0, 0}, 0},
        {"bytes left over", {1, 2, 3, 4, 5}, {Read::U16}, {0x0201}, 3},
    };
    for (const Case& c : cases) {
        // Four filler bytes stand on either side of the span.
        std::vector<uint8_t> buffer(c.span.size() + 8, 0xEE);
        std::copy(c.span.begin(), c.span.end(), buffer.begin() + 4);
        ByteCursor in = byte_cursor(buffer.data() + 4, static_cast<int32_t>(c.span.size()));
        std::vector<uint32_t> got;
        for (Read read : c.reads) got.push_back(take(in, read));
        EXPECT_EQ(got, c.values) << c.name;
        EXPECT_EQ(in.left, c.left) << c.name;
        // The position must agree with the count: with 5 bytes and 3 left, the cursor stands 2
        // bytes into the span.
        EXPECT_EQ(in.next, buffer.data() + 4 + c.span.size() - c.left) << c.name;
    }
}

TEST(ByteCursor, HasCountsWhatIsLeftAndANegativeSpanIsEmpty) {
    const uint8_t bytes[3] = {1, 2, 3};
    ByteCursor in = byte_cursor(bytes, 3);
    // Asking does not move the cursor, so the same three bytes are still there for the next
    // question.
    EXPECT_TRUE(byte_cursor_has(in, 3));
    EXPECT_FALSE(byte_cursor_has(in, 4));
    byte_cursor_u8(in);
    EXPECT_TRUE(byte_cursor_has(in, 2));
    EXPECT_FALSE(byte_cursor_has(in, 3));
    // A length of -5 must behave as 0: the read gives 0 and the pointer stays at the start.
    ByteCursor none = byte_cursor(bytes, -5);
    EXPECT_FALSE(byte_cursor_has(none, 1));
    EXPECT_EQ(byte_cursor_u8(none), 0);
    EXPECT_EQ(none.next, bytes);
}

}  // namespace
