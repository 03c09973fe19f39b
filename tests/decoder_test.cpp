// SPDX-License-Identifier: MIT
#include "anim/decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "anim/detail/chunk_decoders.h"
#include "anim/fli_format.h"
#include "anim/screen.h"
#include "pcsvc/byte_order.h"
#include "pcsvc/pc_video.h"
#include "platform/clock/clock_testing.h"
#include "platform/vga/vga.h"
#include "tests/fli_fixture.h"

namespace {

// Feeds hand-built chunk data to the frame decoder and checks every byte of the result. Most tests
// list ChunkCase entries: the payload helpers build the bytes, decode_chunks wraps them in a frame
// and runs anim_decode_frame on a GuardedScreen, and expect_case compares pixels, colours and
// guards with the starting pattern plus the listed changes. Other tests use the same screen for
// signed chunk counts, small screens and randomly damaged frames. The upload tests add the
// emulated video DAC and a virtual clock, which have to be reset before each test. The last test
// calls the chunk decoders directly with tight limits.
constexpr uint8_t GUARD = 0xA5;
constexpr size_t GUARD_BYTES = 4096;

// A Screen whose pixel area and colour map sit between guard bytes, so that a
// write outside either shows even without a sanitizer. The pixels start out
// as a pattern, not zero, so that "left alone" can be told from "written".
class GuardedScreen {
public:
    // The pixel count and height are given separately, so a smaller screen has to pass both, as in
    // 3 * 320 pixels with height 3. The width stays FLI_WIDTH whatever the count is.
    explicit GuardedScreen(int32_t pixel_count = FLI_PIXEL_BYTES, int16_t height = FLI_HEIGHT)
        : pixel_store_(pixel_count + 2 * GUARD_BYTES, GUARD), color_store_(768 + 2 * GUARD_BYTES, GUARD) {
        // The Screen points into the two vectors, just past their front guards. Neither vector may
        // be resized after this, or the pointers would dangle.
        screen_ = Screen{0,
                         0,
                         FLI_WIDTH,
                         height,
                         FLI_WIDTH,
                         pixel_store_.data() + GUARD_BYTES,
                         color_store_.data() + GUARD_BYTES,
                         pixel_count,
                         nullptr};
        for (int32_t i = 0; i < pixel_count; ++i) screen_.pixels[i] = static_cast<uint8_t>(i % 251);
        for (int i = 0; i < 768; ++i) screen_.color_map[i] = static_cast<uint8_t>(i % 61);
    }
    Screen* screen() { return &screen_; }
    // Returns a copy, so a snapshot taken before decoding keeps the starting pattern while the
    // screen changes.
    std::vector<uint8_t> pixels() const { return {screen_.pixels, screen_.pixels + screen_.pixel_count}; }
    std::vector<uint8_t> colors() const { return {screen_.color_map, screen_.color_map + 768}; }
    bool guards_intact() const {
        return intact(pixel_store_, screen_.pixel_count) && intact(color_store_, 768);
    }

private:
    // The rear guard starts right after the inner area, at GUARD_BYTES + inner. With inner 0 the
    // two guards touch, which is how a screen without pixels is checked.
    static bool intact(const std::vector<uint8_t>& store, int32_t inner) {
        for (size_t i = 0; i < GUARD_BYTES; ++i) {
            if (store[i] != GUARD || store[GUARD_BYTES + inner + i] != GUARD) return false;
        }
        return true;
    }
    std::vector<uint8_t> pixel_store_;
    std::vector<uint8_t> color_store_;
    Screen screen_;
};

// Decodes a frame made of these chunks; the data block is exactly the
// frame's chunk data, so a sanitizer sees any read past it.
void decode_chunks(Screen* screen, const std::vector<FixtureBytes>& chunks, int16_t upload_colors = 0,
                   int32_t chunk_count = -1) {
    // The record is a 16-byte frame header followed by the chunks. The header is copied out into a
    // struct and the rest into a vector of its own.
    FixtureBytes record = fixture_frame(chunks);
    FrameHeader header;
    std::memcpy(&header, record.data(), sizeof header);
    // A count of -1 keeps the number the fixture wrote. Other values replace it, so a test can
    // announce more or fewer chunks than the data holds; 0xFFFF reaches the decoder with all 16
    // bits set.
    if (chunk_count >= 0) header.chunks = static_cast<uint16_t>(chunk_count);
    std::vector<uint8_t> data(record.begin() + 16, record.end());
    anim_decode_frame(screen, &header, data.data(), static_cast<int32_t>(data.size()), upload_colors);
}

FixtureBytes bytes(std::initializer_list<int> values) {
    FixtureBytes out;
    // Keeps the low 8 bits, so sizes can be written as sums such as 0x80 + 28, which is 156 or, as
    // a signed byte, -100.
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

FixtureBytes repeat(int value, int n) {
    return FixtureBytes(static_cast<size_t>(n), static_cast<uint8_t>(value));
}

FixtureBytes join(std::initializer_list<FixtureBytes> parts) {
    FixtureBytes out;
    for (const FixtureBytes& part : parts) fixture_append(out, part);
    return out;
}

FixtureBytes ramp(int first, int n) {
    FixtureBytes out;
    // Values wrap at 256: ramp(250, 8) gives 250 to 255, then 0 and 1. Neighbouring bytes always
    // differ, so a literal copied from the wrong place shows.
    for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(first + i));
    return out;
}

// A BRUN payload: the given lines from the top, every further line of the
// 200 with packet count 0.
FixtureBytes brun_lines(std::initializer_list<FixtureBytes> lines) {
    FixtureBytes out = join(lines);
    // A line without packets still takes one byte, its count. Without these zeros the payload
    // would end before the decoder had gone through its 200 lines.
    for (size_t i = lines.size(); i < 200; ++i) out.push_back(0);
    return out;
}

// An expected change: `value` bytes at `offset` of the pixels or colour map.
struct Change {
    int32_t offset;
    FixtureBytes value;
};

// An empty change list is a check too: that buffer must come out exactly as it went in.
struct ChunkCase {
    const char* name;
    std::vector<FixtureBytes> chunks;
    std::vector<Change> pixel_changes = {};
    std::vector<Change> color_changes = {};
};

std::vector<uint8_t> apply_changes(std::vector<uint8_t> before, const std::vector<Change>& changes) {
    for (const Change& change : changes) {
        std::copy(change.value.begin(), change.value.end(), before.begin() + change.offset);
    }
    return before;
}

// Where each byte of the first difference lies, for failure messages.
std::string first_difference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
    for (size_t i = 0; i < got.size() && i < want.size(); ++i) {
        if (got[i] != want[i]) {
            return "first difference at " + std::to_string(i) + ": got " + std::to_string(got[i]) +
                   ", want " + std::to_string(want[i]);
        }
    }
    return got.size() == want.size() ? "equal" : "sizes differ";
}

void expect_case(const ChunkCase& c) {
    GuardedScreen target;
    // Both expectations are built from the pattern before decoding, so a byte the chunk should
    // have left alone counts as a failure just like a wrong one.
    std::vector<uint8_t> want_pixels = apply_changes(target.pixels(), c.pixel_changes);
    std::vector<uint8_t> want_colors = apply_changes(target.colors(), c.color_changes);
    decode_chunks(target.screen(), c.chunks);
    EXPECT_TRUE(target.pixels() == want_pixels)
        << c.name << ": " << first_difference(target.pixels(), want_pixels);
    EXPECT_TRUE(target.colors() == want_colors)
        << c.name << ": " << first_difference(target.colors(), want_colors);
    EXPECT_TRUE(target.guards_intact()) << c.name;
}

// Builds a delta payload: the first line and the line count as 16-bit little-endian numbers, then
// the lines. Each line is passed with its packet count as the first byte.
FixtureBytes lc(int first_line, int line_count, std::initializer_list<FixtureBytes> lines) {
    FixtureBytes out;
    le_append_u16(out, first_line);
    le_append_u16(out, line_count);
    fixture_append(out, join(lines));
    return out;
}

TEST(DecodeFrame, ColorChunks) {
    // A colour payload is a 16-bit packet count, then for each packet a skip, a count and that
    // many triples. In the third case skip 2 leads to entry 2, at byte 6. One triple later the
    // position is entry 3, and skip 3 leads to entry 6, at byte 18. A count of 0 stands for 256.
    const ChunkCase cases[] = {
        {"packet count 0 changes nothing", {fixture_chunk(FLI_COLOR, bytes({0, 0}))}, {}, {}},
        {"skip 0 count 0 sets all 256 entries in order",
         {fixture_chunk(FLI_COLOR, join({bytes({1, 0, 0, 0}), ramp(7, 768)}))},
         {},
         {{0, ramp(7, 768)}}},
        {"a skip counts from the end of the previous packet",
         {fixture_chunk(FLI_COLOR, bytes({2, 0, 2, 1, 10, 11, 12, 3, 2, 20, 21, 22, 30, 31, 32}))},
         {},
         {{6, bytes({10, 11, 12})}, {18, bytes({20, 21, 22, 30, 31, 32})}}},
        {"levels go in unchanged, even above 63",
         {fixture_chunk(FLI_COLOR, bytes({1, 0, 255, 1, 64, 200, 255}))},
         {},
         {{765, bytes({64, 200, 255})}}},
    };
    for (const ChunkCase& c : cases) expect_case(c);
}

TEST(DecodeFrame, LineCompressedChunks) {
    const int line10 = 10 * 320;
    const int line199 = 199 * 320;
    const ChunkCase cases[] = {
        {"a literal on line 10 changes only that line",
         {fixture_chunk(FLI_LC, lc(10, 1, {bytes({1, 5, 3, 9, 8, 7})}))},
         {{line10 + 5, bytes({9, 8, 7})}}},
        {"size 0 only moves the position by its skip",
         {fixture_chunk(FLI_LC, lc(10, 1, {bytes({2, 4, 0, 2, 1, 42})}))},
         {{line10 + 6, bytes({42})}}},
        {"size -3 writes its byte three times and consumes one",
         {fixture_chunk(FLI_LC, lc(10, 1, {bytes({2, 0, 0xFD, 7, 1, 1, 99})}))},
         {{line10, bytes({7, 7, 7})}, {line10 + 4, bytes({99})}}},
        {"size 0x80 is a run of 128, 127 a literal of 127",
         {fixture_chunk(FLI_LC,
                        lc(0, 2, {bytes({1, 3, 0x80, 5}), join({bytes({1, 0, 127}), ramp(1, 127)})}))},
         {{3, repeat(5, 128)}, {320, ramp(1, 127)}}},
        {"first line 199 with one line changes only the bottom line",
         {fixture_chunk(FLI_LC, lc(199, 1, {bytes({2, 0, 0x80 + 64, 3, 0, 0xC0, 4})}))},
         {{line199, join({repeat(3, 64), repeat(4, 64)})}}},
        {"packet count 0 leaves a line alone and the next still starts 320 on",
         {fixture_chunk(FLI_LC, lc(10, 3, {bytes({1, 1, 1, 50}), bytes({0}), bytes({1, 2, 1, 60})}))},
         {{line10 + 1, bytes({50})}, {line10 + 640 + 2, bytes({60})}}},
        {"a run may go on into the next line, which still starts at its own start",
         {fixture_chunk(
             FLI_LC,
             lc(20, 2, {bytes({3, 0, 0x80, 1, 0, 0x80, 1, 0, 0x80 + 28, 1}), bytes({1, 0, 2, 8, 9})}))},
         {{20 * 320, repeat(1, 356)}, {21 * 320, bytes({8, 9})}}},
        {"a packet may start past its line's end, in the next line",
         {fixture_chunk(FLI_LC, lc(10, 2, {bytes({2, 255, 0, 255, 1, 77}), bytes({1, 0, 1, 5})}))},
         {{line10 + 510, bytes({77})}, {line10 + 320, bytes({5})}}},
        {"skips add up to 255 each",
         {fixture_chunk(FLI_LC, lc(0, 1, {bytes({2, 255, 0, 60, 1, 77})}))},
         {{315, bytes({77})}}},
    };
    for (const ChunkCase& c : cases) expect_case(c);
}

TEST(DecodeFrame, ByteRunChunks) {
    // The signs are the reverse of the delta chunk's: here a positive size repeats one byte and a
    // negative one copies. Packets have no skip, and size 0 still uses up the byte after it. In
    // the spilling case 127 + 127 + 76 = 330 bytes run 10 past the line, and the second line then
    // writes its two nines from byte 320 over the start of that spill.
    const ChunkCase cases[] = {
        {"size 0 consumes its byte and writes nothing",
         {fixture_chunk(FLI_BRUN, brun_lines({bytes({2, 0, 99, 2, 5})}))},
         {{0, bytes({5, 5})}}},
        {"size -3 copies the next three bytes",
         {fixture_chunk(FLI_BRUN, brun_lines({bytes({2, 0xFD, 1, 2, 3, 1, 9})}))},
         {{0, bytes({1, 2, 3, 9})}}},
        {"size 0x80 copies 128, 127 is a run of 127",
         {fixture_chunk(FLI_BRUN, brun_lines({join({bytes({2, 0x80}), ramp(100, 128), bytes({127, 6})})}))},
         {{0, join({ramp(100, 128), repeat(6, 127)})}}},
        {"a line with packet count 0 keeps what it held",
         {fixture_chunk(FLI_BRUN, brun_lines({bytes({1, 3, 1}), bytes({0}), bytes({1, 3, 2})}))},
         {{0, bytes({1, 1, 1})}, {640, bytes({2, 2, 2})}}},
        {"a line of 330 bytes spills 10 into the next, which then starts again",
         {fixture_chunk(FLI_BRUN, brun_lines({bytes({3, 127, 4, 127, 4, 76, 4}), bytes({1, 2, 9})}))},
         {{0, repeat(4, 330)}, {320, bytes({9, 9})}}},
        {"every line of the image is rewritten",
         {fixture_chunk(FLI_BRUN, fixture_brun(std::vector<uint8_t>(64000, 33)))},
         {{0, repeat(33, 64000)}}},
    };
    for (const ChunkCase& c : cases) expect_case(c);
}

TEST(DecodeFrame, WholeImageChunksAndTheWalk) {
    FixtureBytes image = ramp(0, 64000);  // wraps every 256: distinct within a line
    // In the last case the size bytes 12, 0, 1, 0 make 0x1000C, or 65548, whose low 16 bits are
    // 12. The walk therefore goes on after the 6 header bytes and 6 bytes of filler and finds the
    // delta chunk there. Reading the full size would take it past the end of the data and lose
    // that chunk.
    const ChunkCase cases[] = {
        {"FLI_BLACK clears all pixels and keeps the colours",
         {fixture_chunk(FLI_BLACK, {})},
         {{0, repeat(0, 64000)}}},
        {"FLI_COPY replaces the image", {fixture_chunk(FLI_COPY, image)}, {{0, image}}},
        {"an unknown chunk between colour and delta is passed over",
         {fixture_chunk(FLI_COLOR, bytes({1, 0, 0, 1, 1, 2, 3})), fixture_chunk(7, repeat(0xEE, 40)),
          fixture_chunk(FLI_LC, lc(0, 1, {bytes({1, 0, 2, 4, 5})}))},
         {{0, bytes({4, 5})}},
         {{0, bytes({1, 2, 3})}}},
        {"chunks apply in file order",
         {fixture_chunk(FLI_COPY, image), fixture_chunk(FLI_BLACK, {}),
          fixture_chunk(FLI_LC, lc(5, 1, {bytes({1, 0, 1, 3})}))},
         {{0, repeat(0, 64000)}, {1600, bytes({3})}}},
        {"a chunk size above 64 KB counts only its low 16 bits",
         {join({bytes({12, 0, 1, 0, 13, 0}), repeat(0, 6)}),
          fixture_chunk(FLI_LC, lc(1, 1, {bytes({1, 0, 1, 8})}))},
         {{0, repeat(0, 64000)}, {320, bytes({8})}}},
    };
    for (const ChunkCase& c : cases) expect_case(c);
}

TEST(DecodeFrame, ChunkCountIsSigned) {
    std::vector<FixtureBytes> chunks = {fixture_chunk(FLI_BLACK, {}),
                                        fixture_chunk(FLI_LC, lc(0, 1, {bytes({1, 0, 1, 8})}))};
    struct CountCase {
        int32_t chunks;
        int applied;
    };
    // Read as signed 16-bit numbers, 0x8000 and 0xFFFF are negative, so no chunk is applied.
    // 0x7FFF is 32767, far more than the two chunks present, and the walk has to end with the
    // data.
    const CountCase cases[] = {{0, 0}, {0x8000, 0}, {0xFFFF, 0}, {1, 1}, {2, 2}, {0x7FFF, 2}};
    for (const CountCase& c : cases) {
        GuardedScreen target;
        std::vector<uint8_t> want = target.pixels();
        // The first chunk clears the image and the second sets pixel 0 to 8, so the result shows
        // how many of the two were applied.
        if (c.applied >= 1) want.assign(64000, 0);
        if (c.applied >= 2) want[0] = 8;
        decode_chunks(target.screen(), chunks, 0, c.chunks);
        EXPECT_TRUE(target.pixels() == want) << "chunks " << c.chunks;
    }
}

TEST(DecodeFrame, BrunDecodesTheScreensHeightInLines) {
    // A screen of 3 lines takes 3 lines of packets; what follows is not read
    // as a fourth line.
    GuardedScreen target(3 * 320, 3);
    std::vector<FixtureBytes> lines;
    // Each group is one line with one packet, a run of two. The fourth is well formed, so if it
    // were decoded the value 4 would be written past the third line, in the guard.
    FixtureBytes payload = join({bytes({1, 2, 1}), bytes({1, 2, 2}), bytes({1, 2, 3}), bytes({1, 2, 4})});
    std::vector<uint8_t> want = target.pixels();
    want[0] = want[1] = 1;
    want[320] = want[321] = 2;
    want[640] = want[641] = 3;
    decode_chunks(target.screen(), {fixture_chunk(FLI_BRUN, payload)});
    EXPECT_TRUE(target.pixels() == want) << first_difference(target.pixels(), want);
    EXPECT_TRUE(target.guards_intact());
}

// Runs and literals of every length write exactly their bytes, with the
// pixels on either side left alone.
TEST(DecodeFrame, EveryPacketLengthWritesExactlyItsBytes) {
    for (int n = 1; n <= 128; ++n) {
        // A signed size byte reaches 127 upwards but -128 downwards. Length 128 is therefore
        // possible for delta runs and byte-run literals only, and the opposite kind is held at
        // 127.
        int literal = n < 128 ? n : 127;
        // Skip 5, the literal, skip 3, then a run of n, whose size byte 256 - n is -n. The gaps of
        // 5 and 3 bytes must keep the old pattern. The longest line ends at 5 + 127 + 3 + 128 =
        // 263, still within 320.
        FixtureBytes delta_line = join({bytes({2, 5, literal}), ramp(n, literal), bytes({3, 256 - n, 0xEE})});
        // The run and the literal touch, so a run one byte too long or short shifts the literal.
        // The two take at most 127 + 128 = 255 bytes, so nothing spills into the next line.
        FixtureBytes brun_line = join({bytes({2, n == 128 ? 127 : n, 0xDD, 256 - n}), ramp(2 * n, n)});
        const ChunkCase cases[] = {
            {"delta",
             {fixture_chunk(FLI_LC, lc(7, 1, {delta_line}))},
             {{7 * 320 + 5, ramp(n, literal)}, {7 * 320 + 5 + literal + 3, repeat(0xEE, n)}}},
            {"byte run",
             {fixture_chunk(FLI_BRUN, brun_lines({brun_line}))},
             {{0, repeat(0xDD, n == 128 ? 127 : n)}, {n == 128 ? 127 : n, ramp(2 * n, n)}}},
        };
        for (const ChunkCase& c : cases) {
            SCOPED_TRACE("length " + std::to_string(n));
            expect_case(c);
        }
    }
}

// Data outside the format's limits: the result inside the Screen is what the
// decoder does by clipping at the ends of the pixels and the colour map and
// by stopping where the data ends.
TEST(DecodeFrame, DataOutsideTheLimitsIsClippedToTheScreen) {
    // Several chunks are written out with their 6-byte header so that size and content can
    // disagree. The cut colour chunk says 16: less 6 for the header and 4 for counts and skip, 6
    // bytes remain, enough for two of the five triples announced. The cut delta says 17, which
    // leaves 4 bytes of a literal of 20. In the byte-run case 254 bytes are already on the last
    // line, so 66 of the 128 literal bytes fit. The size of 200 takes in everything up to the end,
    // including the black chunk, which is therefore not run.
    const ChunkCase cases[] = {
        {"colour entries past 255 are dropped",
         {fixture_chunk(FLI_COLOR, join({bytes({2, 0, 250, 3}), ramp(1, 9), bytes({10, 1, 50, 50, 50})}))},
         {},
         {{750, ramp(1, 9)}}},
        {"a count of 256 from entry 1 fills 1 to 255",
         {fixture_chunk(FLI_COLOR, join({bytes({1, 0, 1, 0}), ramp(3, 768)}))},
         {},
         {{3, ramp(3, 765)}}},
        {"colour triples cut off by the end of the data",
         {join({bytes({16, 0, 0, 0, 11, 0}), bytes({1, 0, 0, 5}), ramp(40, 8)})},
         {},
         {{0, ramp(40, 6)}}},
        {"a delta line count of 0 changes nothing",
         {fixture_chunk(FLI_LC, lc(0, 0, {bytes({1, 0, 1, 5})}))},
         {}},
        {"delta lines below the image change nothing",
         {fixture_chunk(FLI_LC, lc(200, 1, {bytes({1, 0, 1, 5})})), fixture_chunk(FLI_LC, lc(60000, 3, {}))},
         {}},
        {"a delta run past the end of the image stops at its last byte",
         {fixture_chunk(FLI_LC,
                        lc(199, 2, {bytes({3, 200, 0x80, 6, 0, 0x80, 7, 0, 0x80, 8}), bytes({1, 0, 1, 9})}))},
         {{199 * 320 + 200, join({repeat(6, 120)})}}},
        {"a delta literal past the end of the image",
         {fixture_chunk(FLI_LC, lc(199, 1, {join({bytes({2, 255, 0, 60, 127}), ramp(10, 127)})}))},
         {{199 * 320 + 315, ramp(10, 5)}}},
        {"a delta payload cut short keeps what it had",
         {join({bytes({17, 0, 0, 0, 12, 0}), bytes({0, 0, 2, 0, 1, 4, 20}), ramp(90, 4)})},
         {{4, ramp(90, 4)}}},
        {"a byte-run literal past the end of the image",
         {fixture_chunk(FLI_BRUN, join({repeat(0, 199), bytes({3, 127, 1, 127, 1, 0x80}), ramp(0, 128)}))},
         {{199 * 320, join({repeat(1, 254), ramp(0, 66)})}}},
        {"FLI_COPY with fewer than 64,000 bytes copies those",
         {join({bytes({0x0E, 0x04, 0, 0, 16, 0}), ramp(3, 1032)})},
         {{0, ramp(3, 1032)}}},
        {"a chunk size below 6 ends the frame",
         {bytes({3, 0, 0, 0, 13, 0}), fixture_chunk(FLI_BLACK, {})},
         {}},
        {"a chunk size past the end of the data is the last chunk",
         {join({bytes({200, 0, 0, 0, 12, 0}), lc(0, 1, {bytes({1, 0, 1, 4})})}),
          fixture_chunk(FLI_BLACK, {})},
         {{0, bytes({4})}}},
    };
    for (const ChunkCase& c : cases) expect_case(c);
}

TEST(DecodeFrame, SmallScreensTakeNoMoreThanTheirPixels) {
    // 10 lines of 32: the decoders still step 320 bytes a line, so most of
    // what a full frame writes falls outside and is dropped.
    FixtureImage image = fixture_test_image(3);
    // One frame for each kind of pixel chunk, all built for the full 320 by 200 image. The delta
    // starts from an all-zero image.
    const std::vector<FixtureBytes> frames[] = {
        {fixture_chunk(FLI_BLACK, {})},
        {fixture_chunk(FLI_COPY, fixture_copy(image.pixels))},
        {fixture_chunk(FLI_BRUN, fixture_brun(image.pixels))},
        {fixture_chunk(FLI_LC, fixture_lc(std::vector<uint8_t>(64000, 0), image.pixels))},
    };
    for (const auto& chunks : frames) {
        GuardedScreen target(320, 10);
        decode_chunks(target.screen(), chunks);
        EXPECT_TRUE(target.guards_intact());
        // With no pixels the writable range is empty, and a single byte written would land in a
        // guard.
        GuardedScreen empty(0, 0);
        decode_chunks(empty.screen(), chunks);
        EXPECT_TRUE(empty.guards_intact());
    }
}

// Frames damaged at random, byte by byte and by cutting them short, never
// write outside the Screen (and under AddressSanitizer never read outside
// the data block, which decode_chunks sizes exactly).
TEST(DecodeFrame, RandomlyDamagedFramesStayInsideTheScreen) {
    FixtureImage first = fixture_test_image(0);
    FixtureImage second = fixture_test_image(1);
    // One full frame and one delta frame, so that the damage reaches both colour packet forms and
    // both packed pixel forms.
    const FixtureBytes frames[] = {
        fixture_frame({fixture_chunk(FLI_COLOR, fixture_color_full(first.colors)),
                       fixture_chunk(FLI_BRUN, fixture_brun(first.pixels))}),
        fixture_frame({fixture_chunk(FLI_COLOR, fixture_color_delta(first.colors, second.colors)),
                       fixture_chunk(FLI_LC, fixture_lc(first.pixels, second.pixels))}),
    };
    // A fixed seed makes the sequence the same on each run, so the round number in a failure
    // message is enough to repeat it.
    std::mt19937 random(12345);
    for (const FixtureBytes& frame : frames) {
        for (int round = 0; round < 300; ++round) {
            // Each round starts from the intact frame again, so damage does not build up. The 16
            // header bytes are left out because the header is made separately below.
            std::vector<uint8_t> data(frame.begin() + 16, frame.end());
            int damage = 1 + static_cast<int>(random() % 8);
            for (int i = 0; i < damage; ++i) data[random() % data.size()] = static_cast<uint8_t>(random());
            // Every third round also cuts the data to a random length, from nothing at all to one
            // byte less than the whole.
            if (round % 3 == 0) data.resize(random() % data.size());
            FrameHeader header{};
            // The data holds two chunks and the count is 1 to 3, so the walk may stop early or be
            // asked to go past the last chunk.
            header.chunks = static_cast<uint16_t>(1 + random() % 3);
            GuardedScreen target;
            anim_decode_frame(target.screen(), &header, data.data(), static_cast<int32_t>(data.size()), 0);
            ASSERT_TRUE(target.guards_intact()) << "round " << round;
        }
    }
}

class DecodeFrameUpload : public ::testing::Test {
protected:
    // The DAC and the clock are shared by the whole process, so each test has to start from a
    // known state of both.
    void SetUp() override {
        vga_reset();
        // Well away from a retrace.
        clock_use_virtual(1000);
        clock_virtual_advance(5);
    }
    // Gives the clock back, so that tests run afterwards do not see virtual time.
    void TearDown() override { clock_use_real(); }
};

TEST_F(DecodeFrameUpload, ColoursGoToTheDacAndTheMapAlike) {
    GuardedScreen target;
    // Two packets: skip 4 with two triples sets entries 4 and 5, and skip 249 from entry 6 leads
    // to 255, the last entry.
    decode_chunks(target.screen(),
                  {fixture_chunk(FLI_COLOR, bytes({2, 0, 4, 2, 10, 20, 30, 11, 21, 31, 249, 1, 63, 0, 1}))},
                  1);
    const uint8_t* dac = vga_dac();
    for (int entry : {4, 5, 255}) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(dac[3 * entry + c], target.colors()[3 * entry + c]) << "entry " << entry;
        }
    }
    // The loop above shows only that the DAC and the map agree. These checks tie both to the
    // values in the chunk.
    EXPECT_EQ(dac[3 * 4 + 0], 10);
    EXPECT_EQ(dac[3 * 5 + 2], 31);
    EXPECT_EQ(dac[3 * 255 + 0], 63);
    // Entries the chunk does not name stay black in the DAC.
    EXPECT_EQ(dac[3 * 6], 0);
    EXPECT_EQ(dac[3 * 3 + 1], 0);
}

TEST_F(DecodeFrameUpload, WithoutUploadNoHardwareIsTouched) {
    GuardedScreen target;
    uint32_t changes = vga_dac_changes();
    int64_t before = clock_cycles_now();
    decode_chunks(target.screen(), {fixture_chunk(FLI_COLOR, bytes({1, 0, 0, 1, 10, 20, 30}))}, 0);
    EXPECT_EQ(vga_dac_changes(), changes);
    // An unchanged cycle count shows that the decoder did not wait for a retrace.
    EXPECT_EQ(clock_cycles_now(), before);
    EXPECT_EQ(target.colors()[0], 10);
}

TEST_F(DecodeFrameUpload, WaitsForRetraceBeforeTheFirstChunkEvenWithoutColours) {
    // With 0 the header announces no chunks although one is in the data, so a wait seen then
    // cannot come from handling a chunk.
    for (int chunks : {0, 1}) {
        int64_t before = clock_cycles_now();
        ASSERT_FALSE(vga_in_retrace(before));
        GuardedScreen target;
        decode_chunks(target.screen(), {fixture_chunk(FLI_BLACK, {})}, 1, chunks);
        int64_t after = clock_cycles_now();
        EXPECT_GE(after, vga_next_retrace(before)) << "chunks " << chunks;
        EXPECT_TRUE(vga_in_retrace(after)) << "chunks " << chunks;
        // The decoder returns during a retrace. The clock has to leave it, or the check at the top
        // of the next round would fail.
        clock_virtual_advance(5);
    }
}

// The chunk decoders on their own, with their payload and target limits.
TEST(ChunkDecoders, StopAtTheEndsTheyAreGiven) {
    uint8_t map[768 + 8];
    std::memset(map, 0xCC, sizeof map);
    const FixtureBytes colors = join({bytes({1, 0, 0, 0}), ramp(0, 768)});
    // The packet announces 256 entries, but the length covers its 4 leading bytes and 30 bytes of
    // colour. Byte 30 of the map must keep its filler.
    colors_to_map(colors.data(), 4 + 3 * 10, map);  // only ten triples may be read
    EXPECT_EQ(FixtureBytes(map, map + 30), ramp(0, 30));
    EXPECT_EQ(map[30], 0xCC);

    uint8_t pixels[400 + 8];
    std::memset(pixels, 0xCC, sizeof pixels);
    const FixtureBytes delta = lc(1, 1, {bytes({1, 70, 0x80, 5})});
    const ChunkTarget target{pixels, 400, FLI_WIDTH, FLI_WIDTH, 2};
    unpack_delta(delta.data(), static_cast<int32_t>(delta.size()), target);
    EXPECT_EQ(FixtureBytes(pixels + 390, pixels + 400), repeat(5, 10));
    EXPECT_EQ(pixels[389], 0xCC);
    EXPECT_EQ(pixels[400], 0xCC);

    // Two lines of one run each, 100 bytes long. The second starts at 320 and is cut after 80
    // bytes at the same limit, replacing what the delta wrote at 390 to 399.
    const FixtureBytes run = bytes({1, 100, 3, 1, 100, 4});
    unpack_brun(run.data(), static_cast<int32_t>(run.size()), target, BRUN_BY_PACKET_COUNT);
    EXPECT_EQ(FixtureBytes(pixels, pixels + 100), repeat(3, 100));
    EXPECT_EQ(FixtureBytes(pixels + 320, pixels + 400), repeat(4, 80));
    EXPECT_EQ(pixels[400], 0xCC);
}

}  // namespace
