// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "anim/fli_format.h"
#include "animwrite/pack.h"
#include "tests/fli_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Distinct levels per entry and channel, all within 0..63.
Bytes base_map() {
    Bytes map(768);
    // Entry 0 gets 0, 7 and 14, entry 1 gets 22, 29 and 36. The tests rely on the values staying
    // below 64, as change_level does.
    for (int i = 0; i < 768; ++i) map[i] = static_cast<uint8_t>((i * 7 + i / 3) % 64);
    return map;
}

void change_level(Bytes& map, int entry, int channel) {
    uint8_t& level = map[3 * entry + channel];
    // Adding 17 modulo 64 gives a different level that is still within 0..63: 50 becomes 3.
    level = static_cast<uint8_t>((level + 17) % 64);
}

void change_entry(Bytes& map, int entry) {
    for (int channel = 0; channel < 3; ++channel) change_level(map, entry, channel);
}

// `skip` counts unchanged entries since the end of the previous packet, while `first` is the
// absolute entry from which the test copies the expected colours.
struct Packet {
    int skip, first, count;
};

struct ColorCase {
    const char* name;
    void (*edit)(Bytes&);
    std::vector<Packet> packets;
};

const ColorCase COLOR_CASES[] = {
    {"one blue level", [](Bytes& m) { change_level(m, 37, 2); }, {{37, 37, 1}}},
    {"a red level alone sends the whole colour", [](Bytes& m) { change_level(m, 5, 0); }, {{5, 5, 1}}},
    {"entries 2, 6 and 7: skips count from the previous packet",
     [](Bytes& m) {
         // The first packet ends after entry 2, so the next one skips 3, 4 and 5 and covers 6 and
         // 7 together.
         change_entry(m, 2);
         change_entry(m, 6);
         change_entry(m, 7);
     },
     {{2, 2, 1}, {3, 6, 2}}},
    {"neighbours changed in different channels form one run",
     [](Bytes& m) {
         // One changed channel is enough to put an entry in a run. Entry 13 is untouched, which
         // ends the run of three and becomes the skip of 1.
         change_level(m, 10, 1);
         change_level(m, 11, 0);
         change_level(m, 12, 2);
         change_level(m, 14, 1);
     },
     {{10, 10, 3}, {1, 14, 1}}},
    {"first and last entries",
     [](Bytes& m) {
         change_level(m, 0, 1);
         change_level(m, 255, 2);
     },
     {{0, 0, 1}, {254, 255, 1}}},
    {"only the last entry", [](Bytes& m) { change_level(m, 255, 0); }, {{255, 255, 1}}},
    {"all but entry 128",
     [](Bytes& m) {
         // The unchanged entry splits the map into 0..127 and 129..255, so the counts are 128 and
         // 127 with a skip of 1 between them.
         for (int e = 0; e < 256; ++e)
             if (e != 128) change_entry(m, e);
     },
     {{0, 0, 128}, {1, 129, 127}}},
    {"all 256 entries: count byte 0",
     [](Bytes& m) {
         for (int e = 0; e < 256; ++e) change_level(m, e, e % 3);
     },
     {{0, 0, 256}}},
};

TEST(PackColorsDelta, OnePacketPerRunOfChangedColours) {
    const Bytes previous = base_map();
    for (const ColorCase& c : COLOR_CASES) {
        Bytes map = previous;
        c.edit(map);
        // The payload opens with the number of packets as 16 bits, low byte first.
        Bytes expected{static_cast<uint8_t>(c.packets.size()), 0};
        for (const Packet& p : c.packets) {
            expected.push_back(static_cast<uint8_t>(p.skip));
            // A count of 256 becomes 0 in the byte, which is how a packet of all entries is
            // written.
            expected.push_back(static_cast<uint8_t>(p.count));
            expected.insert(expected.end(), map.begin() + 3 * p.first, map.begin() + 3 * (p.first + p.count));
        }
        // One packet of one colour takes 2 + 2 + 3 = 7 bytes and is padded to 8.
        const size_t padded = (expected.size() + 1) & ~size_t{1};

        Bytes payload(1024, 0xCD);
        const uint8_t* end = pack_colors_delta(previous.data(), map.data(), payload.data(), 256);
        ASSERT_EQ(end - payload.data(), static_cast<ptrdiff_t>(padded)) << c.name;
        EXPECT_EQ(Bytes(payload.begin(), payload.begin() + expected.size()), expected) << c.name;
        if (padded != expected.size()) {
            EXPECT_EQ(payload[expected.size()], 0) << c.name << ": pad byte";
        }
        EXPECT_EQ(payload[padded], 0xCD) << c.name;
    }
}

TEST(PackColorsDelta, UnchangedMapWritesNothing) {
    const Bytes map = base_map();
    Bytes payload(16, 0xCD);
    // The returned end stands 2 bytes on although nothing was written. A length of 2 can mean
    // nothing but no change, since one packet adds at least 5 bytes.
    EXPECT_EQ(pack_colors_delta(map.data(), map.data(), payload.data(), 256), payload.data() + 2);
    EXPECT_EQ(payload, Bytes(16, 0xCD));
}

TEST(PackColorsDelta, LooksOnlyAtTheGivenEntries) {
    const Bytes previous = base_map();
    Bytes map = previous;
    change_entry(map, 20);
    Bytes payload(16, 0xCD);
    // With a count of 20 the entries compared are 0 to 19, so the change to entry 20 goes unseen
    // until entry 19 changes too.
    EXPECT_EQ(pack_colors_delta(previous.data(), map.data(), payload.data(), 20), payload.data() + 2);
    change_entry(map, 19);
    const uint8_t* end = pack_colors_delta(previous.data(), map.data(), payload.data(), 20);
    EXPECT_EQ(end - payload.data(), 8);
    EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 4), (Bytes{1, 0, 19, 1}));
}

TEST(PackColorsFull, OnePacketOfAllEntries) {
    const Bytes map = base_map();
    Bytes payload(800, 0xCD);
    // The destination comes first here, whereas pack_colors_delta takes it after the two maps. The
    // 772 bytes are 2 for the packet count, 2 for skip and count, and 768 levels.
    const uint8_t* end = pack_colors_full(payload.data(), map.data());
    ASSERT_EQ(end - payload.data(), 772);
    EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 4), (Bytes{1, 0, 0, 0}));
    EXPECT_EQ(Bytes(payload.begin() + 4, payload.begin() + 772), map);
    EXPECT_EQ(payload[772], 0xCD);
}

// Frames: the chunk list that pack_frame builds for a pair of images.
struct Chunk {
    // Includes the chunk's own 6-byte header, so `at` plus `size` is where the next chunk starts.
    uint32_t size;
    uint16_t type;
    size_t at;
};

struct Frame {
    uint32_t size;
    std::vector<Chunk> chunks;
};

// Walks the built record the way a reader does and checks what every
// record of ours must satisfy.
Frame parse_frame(const Bytes& buffer, uint32_t length) {
    // The record holds its size at 0, the magic at 4, the chunk count at 6, eight zero bytes from
    // 8, and its chunks from 16.
    Frame frame{fixture_u32_at(buffer, 0), {}};
    EXPECT_EQ(frame.size, length);
    EXPECT_EQ(fixture_u16_at(buffer, 4), FLI_FRAME_MAGIC);
    for (int k = 8; k < 16; ++k) EXPECT_EQ(buffer[k], 0) << "reserved byte " << k;
    size_t at = 16;
    for (int k = 0; k < fixture_u16_at(buffer, 6); ++k) {
        const Chunk chunk{fixture_u32_at(buffer, at), fixture_u16_at(buffer, at + 4), at};
        EXPECT_EQ(chunk.size % 2, 0u) << "chunk " << k << " has an odd length";
        frame.chunks.push_back(chunk);
        at += chunk.size;
    }
    EXPECT_EQ(at, length) << "chunks do not fill the frame";
    return frame;
}

constexpr int PIXELS = FLI_PIXEL_BYTES;

Bytes gradient_image() {
    Bytes image(PIXELS);
    // The largest value is 199 + 7 = 206, so nothing wraps. Each line is eight runs of 40 pixels,
    // which FLI_BRUN can hold in 17 bytes.
    for (int i = 0; i < PIXELS; ++i) image[i] = static_cast<uint8_t>(i / 320 + (i % 320) / 40);
    return image;
}

// Every pixel differs from gradient_image() and from its neighbours.
Bytes noise_image() {
    Bytes image(PIXELS);
    // The fixed start gives the same image on every call, and unsigned overflow in the steps below
    // is well defined.
    uint32_t state = 12345;
    for (int i = 0; i < PIXELS; ++i) {
        state = state * 1103515245 + 12345;
        // At most two values are ruled out for a pixel, so stepping `value` on, with wrapping at
        // 256, soon ends.
        auto value = static_cast<uint8_t>(state >> 16);
        while (value == (i / 320 + (i % 320) / 40) % 256 || (i > 0 && value == image[i - 1])) ++value;
        image[i] = value;
    }
    return image;
}

struct FrameCase {
    const char* name;
    // FLI_BRUN asks for a first frame and FLI_LC for one built on the previous image; the chunk
    // written may still be FLI_COPY.
    uint16_t kind;
    // When false, both the previous pixels and the previous map are passed as null.
    bool previous_given;
    Bytes (*pixels)();
    void (*edit_map)(Bytes&);
    std::vector<std::pair<uint16_t, uint32_t>> chunks;  // type and size; size 0: not checked
};

void no_map_edit(Bytes&) {}

const FrameCase FRAME_CASES[] = {
    {"first frame: full colours, then FLI_BRUN",
     FLI_BRUN,
     false,
     gradient_image,
     no_map_edit,
     {{FLI_COLOR, 778}, {FLI_BRUN, 0}}},
    {"first frame ignores a previous map equal to its own",
     FLI_BRUN,
     true,
     gradient_image,
     no_map_edit,
     {{FLI_COLOR, 778}, {FLI_BRUN, 0}}},
    {"first frame of noise falls back to FLI_COPY",
     FLI_BRUN,
     false,
     noise_image,
     no_map_edit,
     {{FLI_COLOR, 778}, {FLI_COPY, 64006}}},
    {"nothing changed: bare header", FLI_LC, true, gradient_image, no_map_edit, {}},
    {"one blue level changed: 14-byte colour chunk",
     FLI_LC,
     true,
     gradient_image,
     [](Bytes& m) { change_level(m, 9, 2); },
     {{FLI_COLOR, 14}}},
    {"every pixel changed: FLI_COPY", FLI_LC, true, noise_image, no_map_edit, {{FLI_COPY, 64006}}},
    {"every pixel and colour changed: the largest frame",
     FLI_LC,
     true,
     noise_image,
     [](Bytes& m) {
         for (int e = 0; e < 256; ++e) change_entry(m, e);
     },
     {{FLI_COLOR, 778}, {FLI_COPY, 64006}}},
};

TEST(PackFrame, ChunksPresentOnlyWhenTheyCarryAChange) {
    const Bytes previous_pixels = gradient_image();
    const Bytes previous_map = base_map();
    for (const FrameCase& c : FRAME_CASES) {
        const Bytes pixels = c.pixels();
        Bytes map = previous_map;
        c.edit_map(map);
        // The 0xCD fill lets parse_frame see that pack_frame wrote the reserved zeros itself.
        Bytes buffer(FRAME_BUF_SIZE, 0xCD);
        const uint32_t length =
            pack_frame(buffer.data(), c.previous_given ? previous_pixels.data() : nullptr,
                       c.previous_given ? previous_map.data() : nullptr, pixels.data(), map.data(), c.kind);
        const Frame frame = parse_frame(buffer, length);
        ASSERT_EQ(frame.chunks.size(), c.chunks.size()) << c.name;
        uint32_t expected_length = 16;
        for (size_t k = 0; k < c.chunks.size(); ++k) {
            EXPECT_EQ(frame.chunks[k].type, c.chunks[k].first) << c.name << ", chunk " << k;
            if (c.chunks[k].second != 0) {
                EXPECT_EQ(frame.chunks[k].size, c.chunks[k].second) << c.name;
            }
            expected_length += frame.chunks[k].size;
            const size_t payload = frame.chunks[k].at + 6;
            if (frame.chunks[k].type == FLI_COPY) {
                EXPECT_EQ(Bytes(buffer.begin() + payload, buffer.begin() + payload + PIXELS), pixels)
                    << c.name;
            }
            // 778 is the 6-byte header plus the 772 bytes of a full map; a smaller colour chunk
            // has other packets and is not compared here.
            if (frame.chunks[k].type == FLI_COLOR && frame.chunks[k].size == 778) {
                EXPECT_EQ(Bytes(buffer.begin() + payload, buffer.begin() + payload + 4), (Bytes{1, 0, 0, 0}));
                EXPECT_EQ(Bytes(buffer.begin() + payload + 4, buffer.begin() + payload + 772), map) << c.name;
            }
        }
        EXPECT_EQ(length, expected_length) << c.name;
        // The largest frame is 16 + 778 + 64,006 = 64,800 bytes, and the buffer has to hold it.
        EXPECT_LE(length, static_cast<uint32_t>(FRAME_BUF_SIZE)) << c.name;
    }
}

TEST(PackFrame, ColourChunkBytesOfASingleChange) {
    const Bytes pixels = gradient_image();
    const Bytes previous_map = base_map();
    Bytes map = previous_map;
    change_level(map, 9, 2);
    Bytes buffer(FRAME_BUF_SIZE, 0xCD);
    ASSERT_EQ(
        pack_frame(buffer.data(), pixels.data(), previous_map.data(), pixels.data(), map.data(), FLI_LC),
        30u);
    // The frame is its 16-byte header and a chunk of 14: header 6, packet count 2, skip and count
    // 2, levels 3, pad 1. Numbers are stored low byte first, and map[27] is the red level of entry
    // 9.
    const Bytes expected{30, 0,  0, 0, 0xFA, 0xF1,      1, 0, 0, 0, 0, 0,       0,       0,       0,
                         0,  14, 0, 0, 0,    FLI_COLOR, 0, 1, 0, 9, 1, map[27], map[28], map[29], 0};
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 30), expected);
}

TEST(PackFrame, PixelChangeAloneGivesOneLcChunkAfterTheHeader) {
    const Bytes previous = gradient_image();
    Bytes pixels = previous;
    pixels[57 * 320 + 3] ^= 0x40;
    const Bytes map = base_map();
    Bytes buffer(FRAME_BUF_SIZE, 0xCD);
    const uint32_t length =
        pack_frame(buffer.data(), previous.data(), map.data(), pixels.data(), map.data(), FLI_LC);
    // Packs the same change directly with pack_lc, so the frame's payload can be compared byte for
    // byte without stating the encoding here.
    Bytes lc(FRAME_BUF_SIZE);
    const uint8_t* lc_end = pack_lc(previous.data(), pixels.data(), lc.data(), 320, 200);
    const auto lc_bytes = static_cast<size_t>(lc_end - lc.data());
    ASSERT_EQ(length, 16 + 6 + lc_bytes);
    const Frame frame = parse_frame(buffer, length);
    ASSERT_EQ(frame.chunks.size(), 1u);
    EXPECT_EQ(frame.chunks[0].type, FLI_LC);
    // The payload starts at 22, after the 16-byte frame header and the 6-byte chunk header.
    EXPECT_EQ(Bytes(buffer.begin() + 22, buffer.begin() + 22 + lc_bytes),
              Bytes(lc.begin(), lc.begin() + lc_bytes));
}

}  // namespace
