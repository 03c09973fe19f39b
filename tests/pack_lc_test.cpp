// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "animwrite/pack.h"
#include "pcsvc/byte_order.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A previous line without any two equal neighbours, so that unchanged pixels
// never form runs by accident: 37 is odd, so 256 neighbours are all distinct.
uint8_t base(int x) {
    return static_cast<uint8_t>(x * 37 + 11);
}

Bytes base_line(int width) {
    Bytes line(width);
    for (int x = 0; x < width; ++x) line[x] = base(x);
    return line;
}

// Values that differ from their neighbours and from base() at the same x.
uint8_t noise(int x) {
    // The flipped top bit makes the result differ from base(x) at any x, so a pixel given this
    // value counts as changed. The lower bits flipped depend on whether x is even or odd: base(0)
    // = 0x0B gives 0x9E and base(1) = 0x30 gives 0x9A.
    return static_cast<uint8_t>(base(x) ^ (0x80 | (x % 2 == 0 ? 0x15 : 0x2A)));
}

struct LineCase {
    const char* name;
    int width;
    // Applied to two copies of base_line(width): previous, then new.
    void (*edit_previous)(Bytes&);
    void (*edit_new)(Bytes&);
    // Holds the whole encoding of the line: a packet count, then for each packet a skip byte, a
    // size byte and its data. A size from 0 to 127 is followed by that many literal pixels. A
    // negative size, as a signed byte, is followed by one value to repeat, so 0xFC, 99 means four
    // pixels of 99.
    Bytes (*expected)();
};

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

void no_edit(Bytes&) {}

// The value must differ from the old pixel at each of the 200 places it is written to. An
// unchanged pixel among them could split the runs that the case expects.
const uint8_t V = base(210);  // not among base(0..199)

// A skip fits in one byte, so a change further right needs a packet in between. For pixel 319 the
// first packet skips 255 and rewrites pixel 255 with its old value, and the second skips 63: 255 +
// 1 + 63 = 319.
const LineCase LINE_CASES[] = {
    {"only the last pixel: a 255 skip chained through pixel 255", 320, no_edit,
     [](Bytes& b) { b[319] = 0xEE; }, [] { return Bytes{2, 255, 1, base(255), 63, 1, 0xEE}; }},
    {"only the first pixel", 320, no_edit, [](Bytes& b) { b[0] = 0xEE; },
     [] {
         return Bytes{1, 0, 1, 0xEE};
     }},
    {"pixel 316: the unchanged end goes out in a 4-pixel literal", 320, no_edit,
     [](Bytes& b) { b[316] = 0xEE; },
     [] { return Bytes{2, 255, 1, base(255), 60, 4, 0xEE, base(317), base(318), base(319)}; }},
    {"a skip of exactly 256 leaves a zero skip after the chain", 320, no_edit,
     [](Bytes& b) { b[256] = 0xEE; }, [] { return Bytes{2, 255, 1, base(255), 0, 1, 0xEE}; }},
    {"200 equal changed pixels: runs of 127 and 73", 320, no_edit,
     [](Bytes& b) { std::fill(b.begin(), b.begin() + 200, V); },
     [] { return Bytes{2, 0, 0x81, V, 0, 0xB7, V}; }},
    {"200 changed pixels of noise: literals of 127 and 73", 320, no_edit,
     [](Bytes& b) {
         for (int x = 0; x < 200; ++x) b[x] = noise(x);
     },
     [] {
         // A signed size byte holds at most 127 for a literal, so 200 pixels split into 127 + 73.
         // The second packet follows directly and therefore has a skip of 0.
         Bytes first{0, 127}, second{0, 73};
         for (int x = 0; x < 127; ++x) first.push_back(noise(x));
         for (int x = 127; x < 200; ++x) second.push_back(noise(x));
         // The braces make {2} a one-byte vector holding the packet count, not a vector of two
         // zero bytes.
         return concat({{2}, first, second});
     }},
    {"run of 6 whose last 2 are unchanged is cut to 4", 16, [](Bytes& b) { b[4] = b[5] = 99; },
     [](Bytes& b) { std::fill(b.begin(), b.begin() + 6, 99); },
     [] {
         // Pixels 4 and 5 are already 99 in the previous line, so the run covers pixels 0 to 3
         // only. 0xFC is -4 as a signed byte.
         return Bytes{1, 0, 0xFC, 99};
     }},
    {"run of 5 ending in an unchanged pixel is cut to 4", 16, [](Bytes& b) { b[4] = 99; },
     [](Bytes& b) { std::fill(b.begin(), b.begin() + 5, 99); },
     [] {
         return Bytes{1, 0, 0xFC, 99};
     }},
    {"run cut to a single pixel", 16, [](Bytes& b) { std::fill(b.begin() + 1, b.begin() + 5, 99); },
     [](Bytes& b) { std::fill(b.begin(), b.begin() + 8, 99); },
     [] { return Bytes{2, 0, 0xFF, 99, 4, 3, 99, 99, 99}; }},
    {"run cut at 4 unchanged pixels inside it", 16,
     [](Bytes& b) { std::fill(b.begin() + 4, b.begin() + 8, 99); },
     [](Bytes& b) { std::fill(b.begin(), b.begin() + 10, 99); },
     [] { return Bytes{2, 0, 0xFC, 99, 4, 2, 99, 99}; }},
    {"literal stops before a run of 4 equal new pixels", 16, no_edit,
     [](Bytes& b) {
         // Pixels 0 and 1 go out as a literal of 2. Pixels 2 to 7 then form a run of 6, with size
         // byte 0xFA (-6) and skip 0.
         b[0] = 50;
         b[1] = 51;
         std::fill(b.begin() + 2, b.begin() + 8, 60);
     },
     [] { return Bytes{2, 0, 2, 50, 51, 0, 0xFA, 60}; }},
    {"2 unchanged pixels stay inside a literal, 3 end it", 16, no_edit,
     [](Bytes& b) { b[0] = 70, b[1] = 71, b[4] = 74, b[5] = 75, b[9] = 79; },
     [] { return Bytes{2, 0, 6, 70, 71, base(2), base(3), 74, 75, 3, 1, 79}; }},
    {"5 pixels left is not an end literal", 16, no_edit, [](Bytes& b) { b[11] = 0xEE; },
     [] {
         // Pixels 11 to 15 are 5 pixels, one too many for an end literal, so only the changed one
         // is written. In the next case the change is at 12, and all 4 remaining pixels are
         // written.
         return Bytes{1, 11, 1, 0xEE};
     }},
    {"4 pixels left is an end literal", 16, no_edit, [](Bytes& b) { b[12] = 0xEE; },
     [] { return Bytes{1, 12, 4, 0xEE, base(13), base(14), base(15)}; }},
    {"3 equal changed pixels are a literal, not a run", 16, no_edit,
     [](Bytes& b) { std::fill(b.begin(), b.begin() + 3, 99); }, [] { return Bytes{1, 0, 3, 99, 99, 99}; }},
};

TEST(PackLcLine, PacketsFollowTheThresholds) {
    for (const LineCase& c : LINE_CASES) {
        Bytes previous = base_line(c.width);
        c.edit_previous(previous);
        // The copy is taken after edit_previous, so pixels which only that edit touched are equal
        // in both lines and count as unchanged.
        Bytes line = previous;
        c.edit_new(line);
        const Bytes expected = c.expected();

        // The filler lets the last check notice a byte written just after the packets. The longest
        // expected encoding here is 205 bytes, so that byte is inside the buffer.
        Bytes output(1024, 0xCD);
        const uint8_t* end =
            pack_lc_line(previous.data(), line.data(), output.data(), static_cast<int16_t>(c.width));
        // This has to stop the test on a mismatch, because the checks below use the expected size
        // as the size of the output.
        ASSERT_EQ(end - output.data(), static_cast<ptrdiff_t>(expected.size())) << c.name;
        EXPECT_EQ(Bytes(output.begin(), output.begin() + expected.size()), expected) << c.name;
        EXPECT_EQ(output[expected.size()], 0xCD) << c.name << ": wrote past its end";
    }
}

// Whole images: each case changes some lines of a base image.
constexpr int W = 320, H = 200;

// Each row is base() shifted by 3 from the row above, so rows differ from one another and still
// have no equal neighbours.
Bytes base_image() {
    Bytes image(W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) image[y * W + x] = base(x + 3 * y);
    return image;
}

void change_first_pixel(Bytes& image, int y) {
    // Inverting all bits changes any value. The line then packs to 4 bytes: one packet, skip 0,
    // size 1 and the pixel.
    image[y * W] = static_cast<uint8_t>(image[y * W] ^ 0xFF);
}

// A line of noise: every pixel changed, no two neighbours equal, so it packs
// to literals of 127, 127 and 66 pixels: 327 bytes.
void change_to_noise(Bytes& image, int y, int pixels) {
    // With fewer than W pixels the rest of the line stays unchanged. 137 pixels pack to 1 + (2 +
    // 127) + (2 + 10) = 142 bytes.
    for (int x = 0; x < pixels; ++x) image[y * W + x] = noise(x + 3 * y);
}

struct ImageCase {
    const char* name;
    void (*edit)(Bytes&);
    int first_line;
    int line_count;
    // The sums start with 4 bytes for the first line and the line count, 16 bits each. The line
    // data follows, with one byte for each unchanged line inside the band.
    int32_t payload_bytes;  // before the pad
};

const ImageCase IMAGE_CASES[] = {
    {"only line 57", [](Bytes& im) { change_first_pixel(im, 57); }, 57, 1, 4 + 4},
    {"lines 10 and 12, line 11 a zero byte",
     [](Bytes& im) {
         // The total is 13 bytes, an odd number, so this case also has a pad byte to check.
         change_first_pixel(im, 10);
         change_first_pixel(im, 12);
     },
     10, 3, 4 + 4 + 1 + 4},
    {"top and bottom lines",
     [](Bytes& im) {
         change_first_pixel(im, 0);
         change_first_pixel(im, 199);
     },
     0, 200, 4 + 4 + 198 + 4},
    {"line data of 59,999 bytes is kept",
     [](Bytes& im) {
         for (int y = 0; y < 183; ++y) change_to_noise(im, y, W);
         change_to_noise(im, 199, 137);
     },
     0, 200, 4 + 183 * 327 + 16 + 142},
    {"the same data before 16 unchanged lines is kept, and the lines are not described",
     [](Bytes& im) {
         // The data is 59,841 + 142 = 59,983 bytes. The 16 unchanged lines below would bring it to
         // 59,999, still under the limit, but they are left out of the line count and the payload.
         for (int y = 0; y < 183; ++y) change_to_noise(im, y, W);
         change_to_noise(im, 183, 137);
     },
     0, 184, 4 + 183 * 327 + 142},
};

TEST(PackLc, DescribesOnlyTheChangedBand) {
    const Bytes previous = base_image();
    for (const ImageCase& c : IMAGE_CASES) {
        Bytes image = previous;
        c.edit(image);
        Bytes payload(FRAME_BUF_SIZE, 0xCD);
        const uint8_t* end = pack_lc(previous.data(), image.data(), payload.data(), W, H);
        ASSERT_NE(end, nullptr) << c.name;
        // Rounds up to an even length: 13 becomes 14 and 8 stays 8.
        const int32_t padded = (c.payload_bytes + 1) & ~1;
        ASSERT_EQ(end - payload.data(), padded) << c.name;
        EXPECT_EQ(le_u16(&payload[0]), c.first_line) << c.name;
        EXPECT_EQ(le_u16(&payload[2]), c.line_count) << c.name;
        if (padded != c.payload_bytes) {
            EXPECT_EQ(payload[c.payload_bytes], 0) << c.name << ": pad byte";
        }

        // The described lines, one after another, are each line's own packets
        // or a single zero for an unchanged line.
        Bytes expected;
        // Builds the expected data from pack_lc_line, whose packets the line tests check byte by
        // byte. What is tested here is which lines pack_lc describes and how it joins them.
        for (int y = c.first_line; y < c.first_line + c.line_count; ++y) {
            Bytes line(1024);
            const uint8_t* line_end =
                pack_lc_line(previous.data() + y * W, image.data() + y * W, line.data(), W);
            const bool changed =
                !std::equal(image.begin() + y * W, image.begin() + (y + 1) * W, previous.begin() + y * W);
            // An unchanged line is expected as a single zero byte, a packet count of 0, whatever
            // pack_lc_line returned for it.
            line.resize(changed ? line_end - line.data() : 1);
            if (!changed) line[0] = 0;
            expected.insert(expected.end(), line.begin(), line.end());
        }
        EXPECT_EQ(Bytes(payload.begin() + 4, payload.begin() + c.payload_bytes), expected) << c.name;
    }
}

TEST(PackLc, IdenticalImagesWriteNothing) {
    const Bytes image = base_image();
    Bytes payload(64, 0xCD);
    // The result points 2 bytes past the start although nothing was written, as the untouched
    // filler shows. A caller can't take the distance as a count of valid bytes.
    EXPECT_EQ(pack_lc(image.data(), image.data(), payload.data(), W, H), payload.data() + 2);
    EXPECT_EQ(payload, Bytes(64, 0xCD));
}

TEST(PackLc, GivesUpWhenLineDataReachesTheLimit) {
    const Bytes previous = base_image();
    struct {
        const char* name;
        void (*edit)(Bytes&);
    } const cases[] = {
        {"line data of exactly 60,000 bytes",
         [](Bytes& im) {
             // One noise pixel more than in the largest case that is kept: 59,841 + 16 + 143 =
             // 60,000 bytes.
             for (int y = 0; y < 183; ++y) change_to_noise(im, y, W);
             change_to_noise(im, 199, 138);
         }},
        {"the zero bytes of unchanged lines after the last change count too",
         [](Bytes& im) {
             // 59,841 + 143 is only 59,984 bytes. The 16 unchanged lines at the bottom bring it to
             // 60,000, although a payload that was kept would not describe them.
             for (int y = 0; y < 183; ++y) change_to_noise(im, y, W);
             change_to_noise(im, 183, 138);
         }},
        {"every pixel changed, no runs",
         [](Bytes& im) {
             // 200 lines of 327 bytes make 65,400, well over the limit.
             for (int y = 0; y < H; ++y) change_to_noise(im, y, W);
         }},
    };
    for (const auto& c : cases) {
        Bytes image = previous;
        c.edit(image);
        Bytes payload(FRAME_BUF_SIZE);
        EXPECT_EQ(pack_lc(previous.data(), image.data(), payload.data(), W, H), nullptr) << c.name;
    }
}

// Decodes the packets of one line the way a reader does, as a check that the
// encoder's choices never lose a change, whatever the image.
void apply_lc_line(const uint8_t*& in, uint8_t* line, int width) {
    // The input pointer is taken by reference and left just after the last packet, so the caller
    // can compare it with the encoder's end.
    int position = 0;
    for (int packets = *in++; packets > 0; --packets) {
        position += *in++;
        // The byte is read as signed: 0x49 is a literal of 73 pixels, and 0xB7 is -73, a run of
        // 73.
        const auto size = static_cast<int8_t>(*in++);
        const int count = size >= 0 ? size : -size;
        // A fatal assertion returns from this function only, which is why the caller wraps the
        // call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_LE(position + count, width) << "a packet ran past the line's end";
        if (size >= 0) {
            for (int k = 0; k < count; ++k) line[position++] = *in++;
        } else {
            // The run reads the same input byte for each pixel and steps over it once, after the
            // loop.
            for (int k = 0; k < count; ++k) line[position++] = *in;
            ++in;
        }
    }
}

TEST(PackLcLine, RebuildsRandomLinesWithinTheEncodingLimits) {
    // The fixed seed gives the same lines on each run, so a reported trial number can be
    // reproduced.
    std::mt19937 random(7);
    for (int trial = 0; trial < 3000; ++trial) {
        Bytes previous(W), line(W);
        // Few values and clustered changes make runs, short agreeing gaps
        // and long skips all common.
        const int values = 2 + trial % 5;
        for (int x = 0; x < W; ++x) previous[x] = static_cast<uint8_t>(random() % values);
        line = previous;
        const int changes = 1 + static_cast<int>(random() % 12);
        for (int k = 0; k < changes; ++k) {
            const int start = static_cast<int>(random() % W);
            // Every third trial allows changes of up to 300 pixels, long enough to need more than
            // one packet of 127. The others stay at 12 or less.
            const int length = 1 + static_cast<int>(random() % (trial % 3 == 0 ? 300 : 12));
            for (int x = start; x < std::min(W, start + length); ++x)
                line[x] = static_cast<uint8_t>(random() % values);
        }
        // The random values can happen to equal the old ones everywhere, and this test is about
        // lines with a change.
        if (line == previous) continue;

        Bytes output(2048);
        const uint8_t* end = pack_lc_line(previous.data(), line.data(), output.data(), W);
        const uint8_t* in = output.data();
        Bytes rebuilt = previous;
        ASSERT_NO_FATAL_FAILURE(apply_lc_line(in, rebuilt.data(), W)) << "trial " << trial;
        // The reader must use up exactly the bytes written; a wrong packet count could otherwise
        // go unnoticed.
        ASSERT_EQ(in, end) << "trial " << trial;
        ASSERT_EQ(rebuilt, line) << "trial " << trial;
    }
}

}  // namespace
