// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "animwrite/pack.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Checks the FLI_BRUN line packers by decoding what they write and comparing it with the input
// pixels and with sizes worked out separately. The PackBrun tests reach pack_brun through
// pack_and_read, the PackBrunQuick tests reach pack_brun_lines through pack_lines_and_read, and
// both helpers decode with read_brun_line. That reader moves one cursor through the payload, so
// lines have to be read in order from the top. The smallest sizes come from exhaustive_min_bytes
// for short lines and reference_min_bytes for longer ones; neither includes the packet count byte,
// so the tests add 1.
struct DecodedLine {
    bool ok;
    int bytes;  // the packet count byte included
    int packets;
    Bytes pixels;
};

// Reads one FLI_BRUN line strictly: the packets must cover exactly `width`
// pixels and none may run past the line's end. Read `by_width`, as FLC
// readers do, the count byte is ignored and packets are read until the line
// is full; `packets` then gives how many there were.
DecodedLine read_brun_line(const uint8_t*& in, const uint8_t* end, int width, bool by_width = false) {
    // `in` is the caller's cursor and stays where reading stopped, on failure too. An early return
    // leaves `ok` false and `bytes` 0, with the pixels read so far.
    const uint8_t* start = in;
    DecodedLine line{false, 0, 0, {}};
    if (in >= end) return line;
    line.packets = *in++;
    if (by_width) line.packets = 0;
    for (int k = 0; by_width ? static_cast<int>(line.pixels.size()) < width : k < line.packets; ++k) {
        if (by_width) ++line.packets;
        if (in >= end) return line;
        // The size byte is signed: 3 repeats the next byte three times, while 0xFD, which is -3,
        // copies the next three bytes as they stand. A run therefore reaches 127 pixels and a
        // literal 128; negating in int keeps -128 from overflowing.
        const auto size = static_cast<int8_t>(*in++);
        const int count = size >= 0 ? size : -size;
        if (static_cast<int>(line.pixels.size()) + count > width) return line;
        if (size >= 0) {
            if (size == 0 || in >= end) return line;  // an empty run only wastes bytes
            line.pixels.insert(line.pixels.end(), count, *in++);
        } else {
            if (end - in < count) return line;
            line.pixels.insert(line.pixels.end(), in, in + count);
            in += count;
        }
    }
    line.bytes = static_cast<int>(in - start);
    // Packets that ran out early leave fewer pixels than `width`; too many were already turned
    // away in the loop.
    line.ok = static_cast<int>(line.pixels.size()) == width;
    return line;
}

// When `given_up` is true, `lines` is empty and `payload_bytes` is 0, so the tests check it before
// they index `lines`.
struct Packed {
    bool given_up;
    std::vector<DecodedLine> lines;
    int payload_bytes;
};

Packed pack_and_read(const Bytes& image, int width, int height) {
    // Holds 200 lines of 324 bytes, 64,800 in all, so a noisy 320x200 image would fit even if the
    // packer did not give up on it.
    Bytes payload(70000, 0xCD);
    const uint8_t* end = pack_brun(image.data(), image.data(), payload.data(), static_cast<int16_t>(width),
                                   static_cast<int16_t>(height));
    Packed packed{end == nullptr, {}, 0};
    if (end == nullptr) return packed;
    packed.payload_bytes = static_cast<int>(end - payload.data());
    const uint8_t* in = payload.data();
    for (int y = 0; y < height; ++y) packed.lines.push_back(read_brun_line(in, end, width));
    EXPECT_LE(end - in, 1) << "bytes after the last line beyond one pad byte";
    return packed;
}

// The smallest encoding of a line, by trying every way to cut it into
// packets and every packet kind that fits each piece.
int exhaustive_min_bytes(const Bytes& line, size_t from) {
    if (from == line.size()) return 0;
    int best = 1 << 30;
    // Recursion visits all 2^(n-1) ways to cut n pixels, 512 for a line of 10, which is why this
    // search is kept to very short lines.
    for (size_t end = from + 1; end <= line.size(); ++end) {
        const size_t count = end - from;
        const int rest = exhaustive_min_bytes(line, end);
        // A literal costs its size byte plus its pixels, and a run costs two bytes whatever its
        // length. For {5, 5, 5} the literal takes 4 and the run 2, so the result is 2.
        if (count <= 128) best = std::min(best, 1 + static_cast<int>(count) + rest);
        const bool equal =
            std::all_of(line.begin() + from, line.begin() + end, [&](uint8_t v) { return v == line[from]; });
        if (equal && count <= 127) best = std::min(best, 2 + rest);
    }
    return best;
}

TEST(PackBrun, MatchesExhaustiveSearchOnEveryShortLine) {
    // Every line of width 1..9 over 3 values (and width 10 over 2 values).
    for (int width = 1; width <= 10; ++width) {
        // Keeps the number of lines in hand: 3^9 is 19,683 and 2^10 is 1,024, where three values
        // at width 10 would make 59,049.
        const int values = width == 10 ? 2 : 3;
        int total = 1;
        for (int k = 0; k < width; ++k) total *= values;
        for (int code = 0; code < total; ++code) {
            Bytes line(width);
            // The digits of `code` in base `values` become the pixels, lowest digit first: code 5
            // with 3 values at width 3 gives {2, 1, 0}. Counting `code` up to `total` thus meets
            // each line once.
            for (int k = 0, c = code; k < width; ++k, c /= values) line[k] = static_cast<uint8_t>(c % values);
            const Packed packed = pack_and_read(line, width, 1);
            ASSERT_FALSE(packed.given_up);
            const DecodedLine& got = packed.lines[0];
            ASSERT_TRUE(got.ok) << "width " << width << " code " << code;
            ASSERT_EQ(got.pixels, line) << "width " << width << " code " << code;
            ASSERT_EQ(got.bytes, 1 + exhaustive_min_bytes(line, 0)) << "width " << width << " code " << code;
        }
    }
}

// The smallest encoding by a plain quadratic search, for lines long enough
// that the 127 and 128 limits bind.
int reference_min_bytes(const Bytes& line) {
    const int n = static_cast<int>(line.size());
    // best[end] is the smallest size of the first `end` pixels. The start value 1 << 30 stands for
    // not found yet and leaves room to add a packet without overflow.
    std::vector<int> best(n + 1, 1 << 30);
    best[0] = 0;
    for (int end = 1; end <= n; ++end) {
        // Chooses the last packet alone, since best[from] is final for every from below end. For
        // {7, 7, 8}, best[1] is 2 and best[2] is 2 by a run; best[3] is then 4, from that run plus
        // a literal of 1 or from one literal of 3.
        for (int count = 1; count <= std::min(end, 128); ++count) {
            const int from = end - count;
            best[end] = std::min(best[end], best[from] + 1 + count);
            if (count <= 127 && std::all_of(line.begin() + from, line.begin() + end,
                                            [&](uint8_t v) { return v == line[from]; }))
                best[end] = std::min(best[end], best[from] + 2);
        }
    }
    return best[n];
}

Bytes random_line(std::mt19937& random, int width, int values, int mean_run) {
    Bytes line;
    while (static_cast<int>(line.size()) < width) {
        // Stretch lengths go from 1 to 2 * mean_run. Two stretches in a row may draw the same
        // value and merge into a longer one, so mean_run is a rough guide.
        const int run = 1 + static_cast<int>(random() % (2 * mean_run));
        line.insert(line.end(), run, static_cast<uint8_t>(random() % values));
    }
    // The last stretch may overshoot the width and is cut here.
    line.resize(width);
    return line;
}

TEST(PackBrun, MinimalOnLongLinesWithRunsAndLiterals) {
    std::mt19937 random(11);
    const int mean_runs[] = {1, 2, 3, 5, 40, 150, 400};
    for (int trial = 0; trial < 700; ++trial) {
        // 7 and 200 share no factor, so the 700 trials pair each mean run with 100 different
        // numbers of values.
        const int mean_run = mean_runs[trial % 7];
        const Bytes line = random_line(random, 320, 2 + trial % 200, mean_run);
        const Packed packed = pack_and_read(line, 320, 1);
        ASSERT_FALSE(packed.given_up);
        const DecodedLine& got = packed.lines[0];
        ASSERT_TRUE(got.ok) << "trial " << trial;
        ASSERT_EQ(got.pixels, line) << "trial " << trial;
        ASSERT_EQ(got.bytes, 1 + reference_min_bytes(line)) << "trial " << trial;
    }
}

TEST(PackBrun, KnownLineSizes) {
    struct {
        const char* name;
        Bytes line;
        int bytes, packets;
    } const cases[] = {
        {"one colour: runs of 127, 127 and 66", Bytes(320, 9), 7, 3},
        {"no equal neighbours: literals of 128, 128 and 64",
         [] {
             Bytes b(320);
             // The byte wraps from 255 to 0 at x = 256, so neighbours still differ there.
             for (int x = 0; x < 320; ++x) b[x] = static_cast<uint8_t>(x);
             return b;
         }(),
         1 + 3 + 320, 3},
        {"pairs: a run of 2 costs no more than a literal of 2",
         [] {
             Bytes b(320);
             // Each pair costs 2 bytes as a run. Joining two pairs in a literal would cost 5
             // instead of 4, so 160 runs is the one smallest cut.
             for (int x = 0; x < 320; ++x) b[x] = static_cast<uint8_t>(x / 2);
             return b;
         }(),
         1 + 320, 160},
        {"two runs of 128: the pixels past 127 share one literal",
         [] {
             Bytes b(256);
             // Each stretch leaves one pixel after its run of 127. Those two are neighbours and
             // fit one literal of 3 bytes, for 8 in all; a packet of its own for each would make
             // 9.
             for (int x = 0; x < 256; ++x) b[x] = static_cast<uint8_t>(x / 128);
             return b;
         }(),
         1 + 2 + 3 + 2, 3},
    };
    for (const auto& c : cases) {
        const int width = static_cast<int>(c.line.size());
        const Packed packed = pack_and_read(c.line, width, 1);
        ASSERT_FALSE(packed.given_up) << c.name;
        EXPECT_TRUE(packed.lines[0].ok) << c.name;
        EXPECT_EQ(packed.lines[0].pixels, c.line) << c.name;
        EXPECT_EQ(packed.lines[0].bytes, c.bytes) << c.name;
        EXPECT_EQ(packed.lines[0].packets, c.packets) << c.name;
    }
}

// An image whose first `noise_lines` lines have no equal neighbours (324
// bytes each) and whose other lines are one colour (7 bytes each).
Bytes mixed_image(int noise_lines) {
    Bytes image(320 * 200, 3);
    // The two alternating values stay 100 apart modulo 256 even where y + 100 wraps, so neighbours
    // differ in every noisy line.
    for (int y = 0; y < noise_lines; ++y)
        for (int x = 0; x < 320; ++x) image[y * 320 + x] = static_cast<uint8_t>(x % 2 ? y : y + 100);
    return image;
}

// The two sizes around the limit are 197 * 324 + 3 * 7 = 63,849 and, as one more noisy line adds
// 317, 64,166. The line limits are met separately: a line needing more packets than its count byte
// holds is given up however small the payload.
TEST(PackBrun, PayloadLimitAndLineLimits) {
    struct {
        const char* name;
        Bytes image;
        int width, height;
        bool given_up;
    } const cases[] = {
        {"197 noisy lines: 63,849 bytes", mixed_image(197), 320, 200, false},
        {"198 noisy lines: 64,166 bytes", mixed_image(198), 320, 200, true},
        {"all noisy", mixed_image(200), 320, 200, true},
        {"600 pixels of pairs need 300 packets",
         [] {
             Bytes b(600);
             // Values past 255 wrap, yet neighbouring pairs still differ, so no two pairs merge
             // and 300 packets remain.
             for (int x = 0; x < 600; ++x) b[x] = static_cast<uint8_t>(x / 2);
             return b;
         }(),
         600, 1, true},
        {"500 pixels of pairs need 250 packets",
         [] {
             Bytes b(500);
             for (int x = 0; x < 500; ++x) b[x] = static_cast<uint8_t>(x / 2);
             return b;
         }(),
         500, 1, false},
        {"a line wider than BRUN_LINE_MAX", Bytes(BRUN_LINE_MAX + 1, 0), BRUN_LINE_MAX + 1, 1, true},
        {"BRUN_LINE_MAX itself", Bytes(BRUN_LINE_MAX, 0), BRUN_LINE_MAX, 1, false},
    };
    for (const auto& c : cases) {
        const Packed packed = pack_and_read(c.image, c.width, c.height);
        ASSERT_EQ(packed.given_up, c.given_up) << c.name;
        // A given-up case has no decoded lines to index below.
        if (c.given_up) continue;
        EXPECT_LE(packed.payload_bytes, 64000) << c.name;
        for (int y = 0; y < c.height; ++y) {
            ASSERT_TRUE(packed.lines[y].ok) << c.name << ", line " << y;
            ASSERT_TRUE(std::equal(packed.lines[y].pixels.begin(), packed.lines[y].pixels.end(),
                                   c.image.begin() + y * c.width))
                << c.name << ", line " << y;
        }
    }
}

TEST(PackBrun, WholeImageSizeIsTheSumOfItsLinesPaddedToEven) {
    std::mt19937 random(5);
    Bytes image;
    for (int y = 0; y < 200; ++y) {
        const Bytes line = random_line(random, 320, 16, 1 + y % 9);
        image.insert(image.end(), line.begin(), line.end());
    }
    const Packed packed = pack_and_read(image, 320, 200);
    ASSERT_FALSE(packed.given_up);
    int sum = 0;
    for (int y = 0; y < 200; ++y) {
        ASSERT_TRUE(packed.lines[y].ok) << "line " << y;
        sum += packed.lines[y].bytes;
    }
    // Rounds up to even, so 7 becomes 8 and 8 stays 8. The padding comes once after the last line;
    // padding after single lines would make the payload larger than this.
    EXPECT_EQ(packed.payload_bytes, (sum + 1) & ~1);
}

// Packs with pack_brun_lines and reads every line back strictly.
Packed pack_lines_and_read(const Bytes& image, int width, int height, const BrunLimits& limits) {
    // Noise grows by the count byte and one byte per 128 pixels, which doubling covers for wide
    // lines. The constant is for tiny ones: a single pixel already takes 3 bytes.
    Bytes payload(2 * image.size() + 64, 0xCD);
    const uint8_t* end = pack_brun_lines(image.data(), payload.data(), width, height, limits);
    Packed packed{end == nullptr, {}, 0};
    if (end == nullptr) return packed;
    packed.payload_bytes = static_cast<int>(end - payload.data());
    const uint8_t* in = payload.data();
    for (int y = 0; y < height; ++y) {
        // A count byte of 0 on a line that is not empty stands for more
        // packets than the byte holds.
        const bool by_width = in < end && *in == 0;
        packed.lines.push_back(read_brun_line(in, end, width, by_width));
        // A zero count byte is accepted only when the packets really exceed what the byte holds; a
        // line with fewer has to state its number.
        if (by_width) {
            EXPECT_GT(packed.lines.back().packets, FLI_LINE_PACKETS_MAX);
        }
    }
    EXPECT_LE(end - in, 1) << "bytes after the last line beyond one pad byte";
    return packed;
}

// The fields are the most packets per line, the most payload bytes and the way of cutting. A line
// has no more packets than pixels, so for lines up to BRUN_LINE_MAX wide the first limit cannot
// bind.
constexpr BrunLimits QUICK_UNBOUNDED{BRUN_LINE_MAX, INT64_MAX, BRUN_QUICK};

// A line of `width` pixels made of the given stretches (value, length),
// repeated as needed and cut at the width.
Bytes stretches(int width, std::vector<std::pair<int, int>> parts) {
    Bytes line;
    // At least one part needs a length above 0, or this loop would not end. Width 5 with {1, 2},
    // {2, 2} gives 1 1 2 2 1.
    while (static_cast<int>(line.size()) < width) {
        for (const auto& [value, length] : parts)
            line.insert(line.end(), length, static_cast<uint8_t>(value));
    }
    line.resize(width);
    return line;
}

Bytes noise(int width, int from = 0) {
    Bytes line(width);
    // Neighbours differ by 1, or by 199 where x % 200 starts again, so no run forms. With `from`
    // at 10 the values are 10 to 209, which keeps them apart from the 3s that the cases below join
    // to them.
    for (int x = 0; x < width; ++x) line[x] = static_cast<uint8_t>(from + x % 200);
    return line;
}

// The one-pass cut on the lines where it could go wrong: the 64-pixel
// blocks it reads (widths around 64 and odd widths, stretches across block
// edges), a line's first and last pixel standing alone, runs and literals
// at and past their longest, and closely alternating stretches. Each must
// read back exactly and take the bytes and packets worked out by hand.
TEST(PackBrunQuick, KnownLinesReadBackWithTheirSizes) {
    // Sizes are written as the count byte, then packet overhead, then pixels: noise of 641 is five
    // literals of 128 and one of 1, so 1 + 6 + 641. A pair inside a literal stays because {1, 2,
    // 2, 3, 4} takes 7 bytes whole and 8 when split around a run. With three equal pixels in the
    // middle of five, both ways take 7, and the expected packet count of 3 settles on the run.
    struct {
        const char* name;
        Bytes line;
        int bytes, packets;
    } const cases[] = {
        {"one pixel", Bytes(1, 7), 3, 1},
        {"two equal pixels: a run", Bytes(2, 7), 3, 1},
        {"two different pixels: a literal", {1, 2}, 4, 1},
        {"one colour over 127 + 127 + 66", Bytes(320, 9), 7, 3},
        {"a run of exactly 127", Bytes(127, 4), 3, 1},
        {"a run of 128: 127 and 1", Bytes(128, 4), 5, 2},
        {"BRUN_LINE_MAX of one colour", Bytes(BRUN_LINE_MAX, 0), 1 + 2 * ((BRUN_LINE_MAX + 126) / 127),
         (BRUN_LINE_MAX + 126) / 127},
        {"noise of 128: one literal", noise(128), 1 + 1 + 128, 1},
        {"noise of 129: 128 and 1", noise(129), 1 + 2 + 129, 2},
        {"noise of 641", noise(641), 1 + 6 + 641, 6},
        {"63, 64 and 65 pixels of noise", noise(63), 1 + 1 + 63, 1},
        {"64 pixels of noise", noise(64), 1 + 1 + 64, 1},
        {"65 pixels of noise", noise(65), 1 + 1 + 65, 1},
        {"pairs: each a run, no literal being open", stretches(321, {{1, 2}, {2, 2}}), 1 + 160 * 2 + 2, 161},
        {"a single pixel first, then a long run", stretches(100, {{1, 1}, {2, 99}}), 1 + 2 + 2, 2},
        {"a long run, then a single last pixel", stretches(100, {{2, 99}, {1, 1}}), 1 + 2 + 2, 2},
        {"a pair inside a literal stays in it", stretches(5, {{1, 1}, {2, 2}, {3, 1}, {4, 1}}), 1 + 1 + 5, 1},
        {"three equal pixels inside a literal go as a run", stretches(5, {{1, 1}, {2, 3}, {3, 1}}),
         1 + 2 + 2 + 2, 3},
        {"a stretch across the first block edge", stretches(130, {{5, 60}, {6, 10}, {7, 60}}), 1 + 3 * 2, 3},
        {"noise of 127, then a pair: a literal of 128 and one of 1",
         [] {
             // The open literal has room for one more pixel, so it takes the first 3 and leaves
             // the second to a literal of 1. That makes 132 bytes, one above the smallest cut,
             // which would end the literal at 127 and send the pair as a run.
             Bytes b = noise(127, 10);
             b.push_back(3);
             b.push_back(3);
             return b;
         }(),
         1 + 1 + 128 + 1 + 1, 2},
        {"noise of 300 after a pair",
         [] {
             // No literal is open at the start, so the pair goes as a run of 2 bytes. The 300
             // pixels then split into 128, 128 and 44.
             Bytes b{3, 3};
             const Bytes n = noise(300, 10);
             b.insert(b.end(), n.begin(), n.end());
             return b;
         }(),
         1 + 2 + 3 + 300, 4},
    };
    for (const auto& c : cases) {
        const int width = static_cast<int>(c.line.size());
        const Packed packed = pack_lines_and_read(c.line, width, 1, QUICK_UNBOUNDED);
        ASSERT_FALSE(packed.given_up) << c.name;
        EXPECT_TRUE(packed.lines[0].ok) << c.name;
        EXPECT_EQ(packed.lines[0].pixels, c.line) << c.name;
        EXPECT_EQ(packed.lines[0].bytes, c.bytes) << c.name;
        EXPECT_EQ(packed.lines[0].packets, c.packets) << c.name;
    }
}

// Random lines of every kind of stretch, at odd widths and widths around
// the 64-pixel blocks: they read back exactly, never smaller than the
// smallest encoding (which would mean a misread), and close to it.
TEST(PackBrunQuick, RandomLinesReadBackNearTheSmallest) {
    std::mt19937 random(23);
    const int mean_runs[] = {1, 2, 3, 5, 40, 150, 400};
    const int widths[] = {1, 2, 3, 7, 63, 64, 65, 127, 128, 129, 320, 641, 1001};
    long long quick_total = 0;
    long long smallest_total = 0;
    for (int trial = 0; trial < 910; ++trial) {
        // 13 widths and 7 mean runs share no factor, so 910 trials go through all 91 pairings ten
        // times.
        const int width = widths[trial % 13];
        const Bytes line = random_line(random, width, 2 + trial % 200, mean_runs[trial % 7]);
        const Packed packed = pack_lines_and_read(line, width, 1, QUICK_UNBOUNDED);
        ASSERT_FALSE(packed.given_up) << "trial " << trial;
        const DecodedLine& got = packed.lines[0];
        ASSERT_TRUE(got.ok) << "trial " << trial;
        ASSERT_EQ(got.pixels, line) << "trial " << trial;
        const int smallest = 1 + reference_min_bytes(line);
        ASSERT_GE(got.bytes, smallest) << "trial " << trial;
        quick_total += got.bytes;
        smallest_total += smallest;
    }
    // The 2% is held against the sums, so a single line may lie further from its smallest size.
    EXPECT_LE(quick_total, smallest_total + smallest_total / 50) << "more than 2% over the smallest";
}

// The limits hold for the one-pass cut as for the exact one, and a whole
// picture is its lines one after another.
TEST(PackBrunQuick, LimitsAndWholePictures) {
    const Bytes pairs = stretches(600, {{1, 2}, {2, 2}});
    EXPECT_TRUE(pack_lines_and_read(pairs, 600, 1, {255, INT64_MAX, BRUN_QUICK}).given_up)
        << "600 pixels of pairs need 300 packets";
    // The same line passes once 300 packets are allowed, although that is more than a count byte
    // holds.
    EXPECT_FALSE(pack_lines_and_read(pairs, 600, 1, {300, INT64_MAX, BRUN_QUICK}).given_up);
    const Bytes image = mixed_image(10);
    // The packed picture takes 3,240 + 1,330 = 4,570 bytes. A limit one lower gives up and a limit
    // of exactly that size passes, so the limit is inclusive; the total is even and needs no
    // padding.
    EXPECT_TRUE(pack_lines_and_read(image, 320, 200, {255, 10 * 324 + 190 * 7 - 1, BRUN_QUICK}).given_up);
    const Packed packed = pack_lines_and_read(image, 320, 200, {255, 10 * 324 + 190 * 7, BRUN_QUICK});
    ASSERT_FALSE(packed.given_up);
    EXPECT_EQ(packed.payload_bytes, 10 * 324 + 190 * 7);
    for (int y = 0; y < 200; ++y) {
        ASSERT_TRUE(packed.lines[y].ok) << "line " << y;
        ASSERT_TRUE(
            std::equal(packed.lines[y].pixels.begin(), packed.lines[y].pixels.end(), image.begin() + y * 320))
            << "line " << y;
    }
    // The width limit holds by itself, even with the packet and byte limits out of reach.
    EXPECT_TRUE(
        pack_lines_and_read(Bytes(BRUN_LINE_MAX + 1, 0), BRUN_LINE_MAX + 1, 1, QUICK_UNBOUNDED).given_up);
}

}  // namespace
