// SPDX-License-Identifier: MIT
// The FLC writer: files that our reader and ffmpeg both decode to exactly
// the frames written, the last one and the ring frame included, with the
// layout facts other readers rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "anim/fli_walk.h"
#include "anim/flic_reader.h"
#include "animwrite/flc_create.h"
#include "animwrite/pack.h"
#include "pcsvc/byte_order.h"
#include "tests/fli_fixture.h"
#include "tests/program_run.h"

namespace {

namespace fs = std::filesystem;

struct Frame {
    FixtureBytes pixels;
    FixtureBytes map;
};

uint32_t mix(uint32_t h) {
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    return h;
}

// Frames with flat bands (runs), noise (literals), a square that moves,
// word-aligned and unaligned changes and colours that change now and then.
std::vector<Frame> test_frames(int32_t width, int32_t height, int count) {
    std::vector<Frame> frames;
    for (int k = 0; k < count; ++k) {
        Frame f{FixtureBytes(static_cast<size_t>(width * height)), FixtureBytes(FLI_COLOR_MAP_BYTES)};
        for (int i = 0; i < 256; ++i) {
            f.map[3 * i] = static_cast<uint8_t>(i);
            f.map[3 * i + 1] = static_cast<uint8_t>(255 - i);
            f.map[3 * i + 2] = static_cast<uint8_t>((i * 7 + (i % 5 == 0 ? k * 40 : 0)) & 0xFF);
        }
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                uint8_t v = static_cast<uint8_t>(y / 3 * 5);
                if (x > width / 2 && y % 4 != 0)
                    v = static_cast<uint8_t>(
                        mix(static_cast<uint32_t>(x * 131 + y * 7 + (y % 3 == 0 ? k : 0))));
                if (x >= k * 3 && x < k * 3 + 9 && y >= k && y < k + 5) v = static_cast<uint8_t>(200 + k);
                if (x == width - 1 && y % 2 == k % 2)
                    v = static_cast<uint8_t>(k + 17);  // the last pixel alone
                f.pixels[static_cast<size_t>(y * width + x)] = v;
            }
        }
        frames.push_back(std::move(f));
    }
    // A frame the same as the one before, and one with only colour changes.
    if (count >= 3) {
        frames[2] = frames[1];
        frames[2].map[300] ^= 0x5A;
    }
    return frames;
}

class FlcWrite : public ::testing::Test {
protected:
    void SetUp() override { dir_ = fixture_temp_dir(); }
    void TearDown() override { fs::remove_all(dir_); }

    std::string write(const std::vector<Frame>& frames, int32_t width, int32_t height, uint32_t speed_ms) {
        const std::string path = dir_ + "/out" + std::to_string(count_++) + ".flc";
        FlcWriter writer;
        EXPECT_EQ(flc_create(path.c_str(), width, height, speed_ms, &writer), ERR_OK);
        for (const Frame& f : frames)
            EXPECT_EQ(flc_write_next(&writer, f.pixels.data(), f.map.data()), ERR_OK);
        EXPECT_EQ(flc_finish(&writer), ERR_OK);
        flc_release(&writer);
        return path;
    }
    std::string dir_;
    int count_ = 0;
};

struct SizeCase {
    int32_t width;
    int32_t height;
    int frames;
};

const SizeCase SIZES[] = {
    {64, 40, 6},    // even width
    {33, 17, 5},    // odd width: the last pixel through a word that reaches past the line
    {1100, 6, 3},   // byte-run lines of more than 255 packets, skips past 255
    {1, 9, 3},      // too narrow for word packets
    {320, 200, 4},  // the classic size
};

// Our reader gives back every frame exactly, then the ring frame turns the
// last one back into the first.
TEST_F(FlcWrite, ReadsBackExactlyThroughTheRingFrame) {
    for (const SizeCase& size : SIZES) {
        const std::vector<Frame> frames = test_frames(size.width, size.height, size.frames);
        const std::string path = write(frames, size.width, size.height, 40);
        FlicReader reader;
        ASSERT_EQ(flic_open(path.c_str(), &reader), ERR_OK);
        EXPECT_EQ(reader.info.frames, size.frames);
        EXPECT_EQ(reader.info.speed, 40);
        FlicPicture* picture = nullptr;
        ASSERT_EQ(flic_picture_alloc(&reader.info, &picture), ERR_OK);
        for (int k = 0; k <= size.frames; ++k) {
            ASSERT_EQ(flic_read_frame(&reader, picture), ERR_OK) << size.width << " record " << k + 1;
            const Frame& want = frames[static_cast<size_t>(k % size.frames)];
            const FlicCanvas& c = picture->canvas;
            EXPECT_TRUE(FixtureBytes(c.pixels, c.pixels + c.width * c.height) == want.pixels)
                << size.width << " x " << size.height << ", record " << k + 1;
            EXPECT_TRUE(FixtureBytes(picture->color_map, picture->color_map + FLI_COLOR_MAP_BYTES) ==
                        want.map)
                << size.width << " x " << size.height << ", record " << k + 1;
        }
        EXPECT_EQ(flic_read_frame(&reader, picture), ERR_SHORT_FILE) << "nothing after the ring frame";
        flic_picture_free(picture);
        flic_close(&reader);
    }
}

// The layout: the file as long as its header says, every chunk even, frame
// offsets and aspect filled in, frames after the first packed as changes.
TEST_F(FlcWrite, LayoutFacts) {
    const std::vector<Frame> frames = test_frames(33, 17, 5);
    const std::string path = write(frames, 33, 17, 70);
    FixtureBytes file;
    ASSERT_TRUE(fixture_read_file(path, &file));
    FlcHeader header;
    std::memcpy(&header, file.data(), sizeof header);
    EXPECT_EQ(header.size, file.size());
    EXPECT_EQ(header.magic, FLC_FILE_MAGIC);
    EXPECT_EQ(header.frames, 5);
    EXPECT_EQ(header.depth, FLI_DEPTH);
    EXPECT_EQ(header.flags, FLI_FLAGS_FINISHED);
    EXPECT_EQ(header.speed_ms, 70u);
    EXPECT_EQ(header.aspect_dx, 1);
    EXPECT_EQ(header.aspect_dy, 1);
    EXPECT_EQ(header.frame1_offset, static_cast<uint32_t>(FLI_HEADER_BYTES));
    EXPECT_EQ(header.frame2_offset, FLI_HEADER_BYTES + fixture_u32_at(file, FLI_HEADER_BYTES));

    std::vector<std::vector<uint16_t>> types;
    for (size_t at = FLI_HEADER_BYTES; at < file.size();) {
        FrameHeader frame;
        std::memcpy(&frame, &file[at], sizeof frame);
        ASSERT_EQ(frame.magic, FLI_FRAME_MAGIC);
        EXPECT_EQ(frame.size % 2, 0u) << "record at " << at;
        FliChunkWalk walk = fli_chunk_walk(frame.chunks, &file[at + FRAME_HEADER_BYTES],
                                           static_cast<int32_t>(frame.size) - FRAME_HEADER_BYTES, UINT32_MAX);
        FliChunk chunk;
        types.emplace_back();
        while (fli_next_chunk(&walk, &chunk) == FLI_CHUNK_NEXT) {
            EXPECT_EQ(chunk.size % 2, 0u) << "chunk at " << at + FRAME_HEADER_BYTES + chunk.offset;
            types.back().push_back(chunk.type);
        }
        EXPECT_EQ(walk.position, frame.size - FRAME_HEADER_BYTES) << "chunks fill the record";
        at += frame.size;
    }
    ASSERT_EQ(types.size(), 6u) << "five frames and the ring frame";
    EXPECT_EQ(types[0], (std::vector<uint16_t>{FLC_COLOR_256, FLI_BRUN}));
    ASSERT_EQ(types[1].size(), 2u);
    EXPECT_EQ(types[1][0], FLC_COLOR_256);
    EXPECT_TRUE(types[1][1] == FLI_LC || types[1][1] == FLC_DELTA) << "a line delta, not " << types[1][1];
    EXPECT_EQ(types[2], (std::vector<uint16_t>{FLC_COLOR_256})) << "only a colour changed";
}

TEST_F(FlcWrite, RefusesSizesItCannotWrite) {
    FlcWriter writer;
    for (auto [w, h] : {std::pair{0, 5}, {4097, 2}, {3, 4097}}) {
        EXPECT_EQ(flc_create((dir_ + "/x.flc").c_str(), w, h, 10, &writer), FLIC_ERR_TOO_LARGE)
            << w << " x " << h;
    }
    EXPECT_FALSE(fs::exists(dir_ + "/x.flc"));
    EXPECT_EQ(flc_create((dir_ + "/no/such/dir.flc").c_str(), 4, 4, 10, &writer), ERR_CREATE);
}

// DELTA_FLC packing is as small as the format allows for the cases where the
// best choice is plain to see.
TEST(PackFlcDelta, SmallestPackets) {
    struct Case {
        const char* name;
        FixtureBytes before;
        FixtureBytes after;
        int32_t width;
        size_t payload_bytes;
    } cases[] = {
        // line count, packet count, skip 3 + literal of one word
        {"one changed pixel", FixtureBytes(10, 0), {0, 0, 0, 5, 0, 0, 0, 0, 0, 0}, 10, 2 + 2 + 4},
        // a run of 4 equal words is one run packet
        {"a run", FixtureBytes(10, 0), {0, 7, 7, 7, 7, 7, 7, 7, 7, 0}, 10, 2 + 2 + 4},
        // two changes 3 pixels apart: one literal of 3 words beats two packets
        {"a short gap", FixtureBytes(10, 0), {1, 0, 0, 2, 9, 0, 0, 0, 0, 0}, 10, 2 + 2 + 2 + 6},
        // changes far apart: two packets
        {"a long gap",
         FixtureBytes(20, 0),
         {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2},
         20,
         2 + 2 + 4 + 4},
    };
    for (const Case& c : cases) {
        FixtureBytes payload(256, 0xEE);
        const uint8_t* end = pack_flc_delta(c.before.data(), c.after.data(), payload.data(), c.width,
                                            static_cast<int32_t>(c.after.size()) / c.width, 256);
        ASSERT_NE(end, nullptr) << c.name;
        EXPECT_EQ(static_cast<size_t>(end - payload.data()), c.payload_bytes) << c.name;
    }
}

// Both line-delta packers rebuild the new picture exactly through the
// decoder, on widths odd and even, narrow and wide.
TEST(FlcLineDeltas, DecodeToTheNewPicture) {
    for (const SizeCase& size : SIZES) {
        if (size.width < 2) continue;
        const std::vector<Frame> frames = test_frames(size.width, size.height, size.frames);
        for (size_t k = 1; k < frames.size(); ++k) {
            const FixtureBytes& before = frames[k - 1].pixels;
            const FixtureBytes& after = frames[k].pixels;
            struct Packer {
                const char* name;
                uint16_t type;
                uint8_t* (*pack)(const uint8_t*, const uint8_t*, uint8_t*, int32_t, int32_t, int64_t);
            } packers[] = {{"DELTA_FLC", FLC_DELTA, pack_flc_delta}, {"FLI_LC", FLI_LC, pack_flc_lc}};
            for (const Packer& packer : packers) {
                FixtureBytes payload(4 * after.size() + 64);
                const uint8_t* end = packer.pack(before.data(), after.data(), payload.data(), size.width,
                                                 size.height, static_cast<int64_t>(payload.size()) - 32);
                if (end == nullptr) continue;  // more than 255 packets in an LC line
                payload.resize(static_cast<size_t>(end - payload.data()));
                FixtureBytes picture = before;
                FixtureBytes map(FLI_COLOR_MAP_BYTES);
                const FlicCanvas canvas{picture.data(), size.width, size.height, map.data()};
                const FixtureBytes record = fixture_frame({fixture_chunk(packer.type, payload, true)});
                flic_decode_frame(&canvas, FLIC_VARIANT_FLC, 1, record.data() + FRAME_HEADER_BYTES,
                                  static_cast<int32_t>(record.size()) - FRAME_HEADER_BYTES);
                EXPECT_TRUE(picture == after)
                    << packer.name << ", " << size.width << " x " << size.height << ", frame " << k + 1;
            }
        }
    }
}

// Picture pairs that stress the byte delta's line search: where packets
// must split, where a run bridges unchanged pixels, where a line repeats the
// one above in one picture only.
struct PicturePair {
    const char* name;
    int32_t width;
    int32_t height;
    FixtureBytes before;
    FixtureBytes after;
};

std::vector<PicturePair> tricky_pairs() {
    std::vector<PicturePair> pairs;
    auto add = [&](const char* name, int32_t width, int32_t height, auto&& fill) {
        PicturePair pair{name, width, height, FixtureBytes(static_cast<size_t>(width * height)),
                         FixtureBytes(static_cast<size_t>(width * height))};
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const size_t at = static_cast<size_t>(y * width + x);
                fill(x, y, &pair.before[at], &pair.after[at]);
            }
        }
        pairs.push_back(std::move(pair));
    };
    add("one pixel per line: first, middle, last", 33, 3, [](int32_t x, int32_t y, uint8_t* b, uint8_t* a) {
        *b = static_cast<uint8_t>(x);
        *a = static_cast<uint8_t>(x == (y == 0 ? 0 : y == 1 ? 16 : 32) ? 200 : x);
    });
    add("a run of 200 changed pixels to the line's end", 301, 2,
        [](int32_t x, int32_t y, uint8_t* b, uint8_t* a) {
            *b = static_cast<uint8_t>(x * 3 + y);
            *a = x >= 101 ? uint8_t{77} : *b;
        });
    add("300 changed pixels, no two alike in a row", 300, 2,
        [](int32_t x, int32_t y, uint8_t* b, uint8_t* a) {
            *b = 0;
            *a = static_cast<uint8_t>(1 + (x + y) % 250);
        });
    add("every pixel changed, noise", 641, 5, [](int32_t x, int32_t y, uint8_t* b, uint8_t* a) {
        *b = static_cast<uint8_t>(mix(static_cast<uint32_t>(x * 7 + y * 9001)));
        *a = static_cast<uint8_t>(*b ^ (1 + mix(static_cast<uint32_t>(x + y * 641)) % 255));
    });
    add("changes 600 pixels apart: skips past 255", 700, 2, [](int32_t x, int32_t, uint8_t* b, uint8_t* a) {
        *b = 5;
        *a = x == 1 || x == 601 ? uint8_t{9} : uint8_t{5};
    });
    add("a run over unchanged pixels of its value", 40, 1, [](int32_t x, int32_t, uint8_t* b, uint8_t* a) {
        // 4 changed, 5 unchanged of the same value, 4 changed: one run.
        *a = x >= 10 && x < 23 ? uint8_t{8} : uint8_t{1};
        *b = x >= 14 && x < 19 ? uint8_t{8} : uint8_t{1};
    });
    add("short runs side by side, some unchanged", 64, 2, [](int32_t x, int32_t y, uint8_t* b, uint8_t* a) {
        *a = static_cast<uint8_t>(100 + x / (2 + x % 3 / 2 * 2));
        *b = (x / 3 + y) % 4 == 0 ? *a : uint8_t{0};
    });
    add("the new lines repeat, the old ones do not", 20, 4, [](int32_t x, int32_t y, uint8_t* b, uint8_t* a) {
        *a = static_cast<uint8_t>(x % 5);
        *b = static_cast<uint8_t>(x % 5 + (x == 7 + y ? 1 : 0));
    });
    add("both lines repeat the line above", 20, 4, [](int32_t x, int32_t, uint8_t* b, uint8_t* a) {
        *a = static_cast<uint8_t>(x % 5);
        *b = static_cast<uint8_t>(x % 7);
    });
    add("too many packets for a line's count byte", 1100, 2,
        [](int32_t x, int32_t y, uint8_t* b, uint8_t* a) {
            *b = 3;
            *a = x % 4 == y ? uint8_t{4} : uint8_t{3};
        });
    return pairs;
}

// Decodes a delta payload over `before`; true when it gives `after`.
bool delta_gives(uint16_t type, const FixtureBytes& payload, const PicturePair& pair) {
    FixtureBytes picture = pair.before;
    FixtureBytes map(FLI_COLOR_MAP_BYTES);
    const FlicCanvas canvas{picture.data(), pair.width, pair.height, map.data()};
    const FixtureBytes record = fixture_frame({fixture_chunk(type, payload, true)});
    flic_decode_frame(&canvas, FLIC_VARIANT_FLC, 1, record.data() + FRAME_HEADER_BYTES,
                      static_cast<int32_t>(record.size()) - FRAME_HEADER_BYTES);
    return picture == pair.after;
}

// The least bytes any byte-delta packing of one line can take (count byte
// included), by a search over every pixel position: packets of a skip byte,
// a size byte and their pixels, literals of 1..127 pixels, runs of 2..128
// equal pixels. Only for lines whose skips stay within a byte.
int32_t least_lc_line_bytes(const uint8_t* before, const uint8_t* after, int32_t width) {
    constexpr int32_t NONE = 1 << 28;
    std::vector<int32_t> ended(static_cast<size_t>(width) + 1, NONE);   // a packet ends at x
    std::vector<int32_t> cursor(static_cast<size_t>(width) + 1, NONE);  // the cursor is at x
    ended[0] = cursor[0] = 0;
    for (int32_t x = 1; x <= width; ++x) {
        for (int32_t n = 1; n <= 127 && n <= x; ++n) ended[x] = std::min(ended[x], cursor[x - n] + 2 + n);
        for (int32_t n = 2; n <= 128 && n <= x && after[x - n] == after[x - 1]; ++n)
            ended[x] = std::min(ended[x], cursor[x - n] + 3);
        cursor[x] = ended[x];
        if (before[x - 1] == after[x - 1]) cursor[x] = std::min(cursor[x], cursor[x - 1]);
    }
    return cursor[width] + 1;
}

// The byte delta gives back the new picture exactly on every tricky pair,
// or refuses (null) only where a line needs more packets than its count
// byte holds.
TEST(PackFlcLc, TrickyPicturesDecodeExactly) {
    for (const PicturePair& pair : tricky_pairs()) {
        FixtureBytes payload(static_cast<size_t>(4 * pair.width * pair.height + 64));
        const uint8_t* end = pack_flc_lc(pair.before.data(), pair.after.data(), payload.data(), pair.width,
                                         pair.height, static_cast<int64_t>(payload.size()) - 32);
        const bool too_many_packets = pair.width == 1100;
        if (too_many_packets) {
            EXPECT_EQ(end, nullptr) << pair.name;
            continue;
        }
        ASSERT_NE(end, nullptr) << pair.name;
        payload.resize(static_cast<size_t>(end - payload.data()));
        EXPECT_TRUE(delta_gives(FLI_LC, payload, pair)) << pair.name;
    }
}

// Whatever the limit, the byte delta writes nothing past it: it gives a
// payload within the limit or null.
TEST(PackFlcLc, WritesNothingPastItsLimit) {
    constexpr uint8_t CANARY = 0xCD;
    for (const PicturePair& pair : tricky_pairs()) {
        if (pair.width * pair.height > 1000) continue;
        const auto room = static_cast<size_t>(4 * pair.width * pair.height + 64);
        for (size_t limit = 0; limit < room; limit += 1 + limit / 8) {
            FixtureBytes payload(room, CANARY);
            const uint8_t* end = pack_flc_lc(pair.before.data(), pair.after.data(), payload.data(),
                                             pair.width, pair.height, static_cast<int64_t>(limit));
            if (end != nullptr) {
                EXPECT_LE(static_cast<size_t>(end - payload.data()), limit) << pair.name;
            }
            const bool untouched = std::all_of(payload.begin() + static_cast<std::ptrdiff_t>(limit),
                                               payload.end(), [](uint8_t b) { return b == CANARY; });
            EXPECT_TRUE(untouched) << pair.name << ", limit " << limit;
        }
    }
}

// On lines of a few values and scattered changes, where runs, literals and
// skips compete at every pixel, the packing is as small as any can be; also
// on noisy lines of many values (stretches of changed pixels each unlike
// the one before, unchanged stretches of mixed values).
TEST(PackFlcLc, AsSmallAsThePixelByPixelOptimum) {
    uint32_t seed = 1;
    auto next = [&seed] { return seed = mix(seed + 0x9E3779B9u); };
    for (int trial = 0; trial < 800; ++trial) {
        const bool noisy = trial >= 400;
        const int32_t width = 1 + static_cast<int32_t>(next() % 250);
        const uint32_t values = noisy ? 2 + next() % 30 : 2 + next() % 4;
        const uint32_t hold_odds = noisy ? 2 + next() % 8 : 0;  // a noisy line holds 1 in this many
        const uint32_t change_odds = 1 + next() % 4;            // 1 in this many pixels keeps its old value
        FixtureBytes before(static_cast<size_t>(width));
        FixtureBytes after(static_cast<size_t>(width));
        for (int32_t x = 0; x < width; ++x) {
            // Values held for a few pixels, so that runs of every length occur;
            // on noisy lines seldom.
            const bool holds = x > 0 && (noisy ? next() % hold_odds == 0 : next() % 3 != 0);
            after[static_cast<size_t>(x)] =
                holds ? after[static_cast<size_t>(x - 1)] : static_cast<uint8_t>(next() % values);
            before[static_cast<size_t>(x)] = next() % change_odds == 0
                                                 ? after[static_cast<size_t>(x)]
                                                 : static_cast<uint8_t>(next() % values);
        }
        if (before == after) continue;
        FixtureBytes payload(static_cast<size_t>(4 * width + 64));
        const uint8_t* end = pack_flc_lc(before.data(), after.data(), payload.data(), width, 1,
                                         static_cast<int64_t>(payload.size()));
        ASSERT_NE(end, nullptr) << "trial " << trial;
        const auto line_bytes = static_cast<int32_t>(end - payload.data()) - 4;  // after the band head
        EXPECT_EQ(line_bytes, least_lc_line_bytes(before.data(), after.data(), width))
            << "trial " << trial << ", width " << width;
        payload.resize(static_cast<size_t>(end - payload.data()));
        EXPECT_TRUE(delta_gives(FLI_LC, payload, {"random", width, 1, before, after})) << "trial " << trial;
    }
}

// Colour bands seven pixels wide that all move one pixel, as in a zoom: a
// seventh of the pixels change, one at each band's edge, and byte runs of
// the whole picture take fewer bytes than the byte delta, which is still
// under half the picture. The writer guesses so from a sample of lines and
// packs only the runs; widths that are no multiple of eight, and band edges
// at a line's first and last pixels, count as well.
TEST(FlcPackFrame, ShiftedBandsGoAsByteRunsSmallerThanTheDelta) {
    for (const int32_t width : {33, 47, 640, 641, 1001}) {
        SCOPED_TRACE("width " + std::to_string(width));
        constexpr int32_t HEIGHT = 40;
        FixtureBytes before(static_cast<size_t>(width * HEIGHT));
        FixtureBytes after(before.size());
        for (int32_t y = 0; y < HEIGHT; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                before[static_cast<size_t>(y * width + x)] = static_cast<uint8_t>(1 + (x + y / 8) / 7 % 200);
                after[static_cast<size_t>(y * width + x)] =
                    static_cast<uint8_t>(1 + (x + 1 + y / 8) / 7 % 200);
            }
        }
        FixtureBytes map(FLI_COLOR_MAP_BYTES, 9);
        FixtureBytes record(static_cast<size_t>(flc_frame_buffer_bytes(width, HEIGHT)));
        const uint32_t length =
            flc_pack_frame(record.data(), before.data(), map.data(), after.data(), map.data(), width, HEIGHT);
        ASSERT_GT(length, FRAME_HEADER_BYTES + CHUNK_HEADER_BYTES);
        EXPECT_EQ(record[6] | record[7] << 8, 1) << "the pixels alone: the map did not change";
        const uint8_t* chunk = record.data() + FRAME_HEADER_BYTES;
        EXPECT_EQ(chunk[4] | chunk[5] << 8, FLI_BRUN);
        const uint32_t chunk_bytes = chunk[0] | chunk[1] << 8 | chunk[2] << 16 | uint32_t{chunk[3]} << 24;
        FixtureBytes delta(4 * before.size() + 64);
        const uint8_t* delta_end = pack_flc_lc(before.data(), after.data(), delta.data(), width, HEIGHT,
                                               static_cast<int64_t>(delta.size()) - 32);
        ASSERT_NE(delta_end, nullptr);
        EXPECT_LT(chunk_bytes - CHUNK_HEADER_BYTES, static_cast<uint32_t>(delta_end - delta.data()));
        FixtureBytes picture = before;
        const FlicCanvas canvas{picture.data(), width, HEIGHT, map.data()};
        flic_decode_frame(&canvas, FLIC_VARIANT_FLC, 1, record.data() + FRAME_HEADER_BYTES,
                          static_cast<int32_t>(length) - FRAME_HEADER_BYTES);
        EXPECT_TRUE(picture == after);
    }
}

// Lines of one single pixel, three equal ones, pixels each unlike the one
// before and a long run: the smallest byte runs take the line as one literal
// and the run, the one-pass cut as a literal, a run, a literal and the run,
// of the same bytes. The packet count byte of each line so tells which cut
// was taken. The first
// picture gets the exact cut; a picture whose every pixel changed gets the
// one-pass cut; a picture with a few changed pixels gets a delta.
TEST(FlcPackFrame, ByteRunsAreCutInOnePassOnlyWhereTheDeltaIsLarge) {
    constexpr int32_t WIDTH = 101;
    constexpr int32_t HEIGHT = 40;
    constexpr int32_t NOISE_END = 44;
    FixtureBytes first(static_cast<size_t>(WIDTH * HEIGHT));
    for (int32_t y = 0; y < HEIGHT; ++y) {
        uint8_t* line = &first[static_cast<size_t>(y * WIDTH)];
        line[0] = 1;
        line[1] = line[2] = line[3] = 2;
        for (int32_t x = 4; x < NOISE_END; ++x) line[x] = static_cast<uint8_t>(10 + (x + y) % 90);
        for (int32_t x = NOISE_END; x < WIDTH; ++x) line[x] = 5;
    }
    FixtureBytes all_changed = first;
    for (uint8_t& pixel : all_changed) pixel = static_cast<uint8_t>(pixel + 100);
    FixtureBytes few_changed = all_changed;
    few_changed[5] ^= 1;
    few_changed[static_cast<size_t>(WIDTH * HEIGHT - 1)] ^= 1;
    const FixtureBytes map(FLI_COLOR_MAP_BYTES, 9);
    struct {
        const char* name;
        const FixtureBytes* previous;
        const FixtureBytes* pixels;
        uint16_t chunk_type;
        int packets_per_line;  // 0: not byte runs
    } const cases[] = {
        {"the first picture", nullptr, &first, FLI_BRUN, 2},
        {"every pixel changed", &first, &all_changed, FLI_BRUN, 4},
        {"two pixels changed", &all_changed, &few_changed, FLI_LC, 0},
    };
    FixtureBytes record(static_cast<size_t>(flc_frame_buffer_bytes(WIDTH, HEIGHT)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint8_t* previous = c.previous == nullptr ? nullptr : c.previous->data();
        const uint32_t length =
            flc_pack_frame(record.data(), previous, previous == nullptr ? nullptr : map.data(),
                           c.pixels->data(), map.data(), WIDTH, HEIGHT);
        ASSERT_GT(length, FRAME_HEADER_BYTES + CHUNK_HEADER_BYTES);
        // The first picture carries its colours before its pixels.
        const uint8_t* chunk = record.data() + FRAME_HEADER_BYTES;
        if (previous == nullptr) chunk += le_u32(chunk);
        ASSERT_EQ(le_u16(chunk + 4), c.chunk_type);
        if (c.packets_per_line != 0) {
            const uint8_t* line = chunk + CHUNK_HEADER_BYTES;
            for (int32_t y = 0; y < HEIGHT; ++y) {
                ASSERT_EQ(line[0], c.packets_per_line) << "line " << y;
                // Either cut takes the count byte, the pixels before the run
                // and a byte more, and the run's two bytes.
                line += 1 + NOISE_END + 1 + 2;
            }
        }
        FixtureBytes picture = c.previous == nullptr ? FixtureBytes(first.size(), 0) : *c.previous;
        FixtureBytes colours(FLI_COLOR_MAP_BYTES, 0);
        const FlicCanvas canvas{picture.data(), WIDTH, HEIGHT, colours.data()};
        flic_decode_frame(&canvas, FLIC_VARIANT_FLC, le_u16(record.data() + 6),
                          record.data() + FRAME_HEADER_BYTES,
                          static_cast<int32_t>(length) - FRAME_HEADER_BYTES);
        EXPECT_TRUE(picture == *c.pixels);
    }
}

// Through the writer: a file of each tricky pair decodes, in our reader and
// in ffmpeg, to exactly the frames given, the ring frame included.
TEST_F(FlcWrite, TrickyPicturesRoundTrip) {
    const bool have_ffmpeg = std::system("ffmpeg -version >/dev/null 2>&1") == 0;
    for (const PicturePair& pair : tricky_pairs()) {
        FixtureBytes map(FLI_COLOR_MAP_BYTES);
        for (int i = 0; i < FLI_COLOR_MAP_BYTES; ++i)
            map[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 37 + i / 3);
        const std::vector<Frame> frames = {{pair.before, map}, {pair.after, map}};
        const std::string path = write(frames, pair.width, pair.height, 40);
        FlicReader reader;
        ASSERT_EQ(flic_open(path.c_str(), &reader), ERR_OK) << pair.name;
        FlicPicture* picture = nullptr;
        ASSERT_EQ(flic_picture_alloc(&reader.info, &picture), ERR_OK);
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(flic_read_frame(&reader, picture), ERR_OK) << pair.name << ", record " << k + 1;
            const FlicCanvas& c = picture->canvas;
            EXPECT_TRUE(FixtureBytes(c.pixels, c.pixels + c.width * c.height) ==
                        frames[static_cast<size_t>(k % 2)].pixels)
                << pair.name << ", record " << k + 1;
        }
        flic_picture_free(picture);
        flic_close(&reader);
        if (!have_ffmpeg) continue;
        const ProgramRun run =
            run_program({"/usr/bin/env", "ffmpeg", "-v", "error", "-i", path, "-fps_mode", "passthrough",
                         "-f", "rawvideo", "-pix_fmt", "gray", "-vf", "format=rgb24,extractplanes=r", "-"},
                        {}, dir_, 60);
        ASSERT_EQ(run.exit_status, 0) << pair.name << ": " << run.err;
        const auto picture_bytes = static_cast<size_t>(pair.width * pair.height);
        ASSERT_EQ(run.out.size(), 3 * picture_bytes) << pair.name << ": both frames and the ring frame";
        for (size_t k = 0; k < 3; ++k) {
            const FixtureBytes& want = frames[k % 2].pixels;
            for (size_t i = 0; i < picture_bytes; ++i) {
                if (static_cast<uint8_t>(run.out[k * picture_bytes + i]) != map[3 * want[i]]) {
                    ADD_FAILURE() << pair.name << ", frame " << k + 1 << ", pixel " << i;
                    break;
                }
            }
        }
    }
}

// ffmpeg decodes what we write to the very frames we gave, the ring frame
// and the last frame included.
TEST_F(FlcWrite, FfmpegDecodesTheInputFrames) {
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    for (const SizeCase& size : SIZES) {
        const std::vector<Frame> frames = test_frames(size.width, size.height, size.frames);
        const std::string path = write(frames, size.width, size.height, 40);
        const ProgramRun run = run_program({"/usr/bin/env", "ffmpeg", "-v", "error", "-i", path, "-fps_mode",
                                            "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
                                           {}, dir_, 60);
        ASSERT_EQ(run.exit_status, 0) << run.err;
        const size_t frame_bytes = 3 * static_cast<size_t>(size.width * size.height);
        ASSERT_EQ(run.out.size(), frame_bytes * static_cast<size_t>(size.frames + 1))
            << size.width << " x " << size.height << ": every frame and the ring frame";
        for (int k = 0; k <= size.frames; ++k) {
            const Frame& want = frames[static_cast<size_t>(k % size.frames)];
            FixtureBytes rgb;
            for (uint8_t index : want.pixels) {
                for (int c = 0; c < 3; ++c) rgb.push_back(want.map[3 * index + c]);
            }
            EXPECT_TRUE(run.out.compare(frame_bytes * static_cast<size_t>(k), frame_bytes,
                                        reinterpret_cast<const char*>(rgb.data()), rgb.size()) == 0)
                << size.width << " x " << size.height << ", frame " << k + 1;
        }
    }
}

}  // namespace
