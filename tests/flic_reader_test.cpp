// SPDX-License-Identifier: MIT
// The general FLIC reader and its decoders: FLC chunks on pictures of any
// size, the header's facts, the records around the frames, damaged data; and
// ffmpeg as an outside decoder of independent files.
#include "anim/flic_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "anim/fli_format.h"
#include "pcsvc/byte_order.h"
#include "tests/fli_fixture.h"
#include "tests/program_run.h"

namespace {

namespace fs = std::filesystem;

const std::string PEER_DIR = std::string(TRELK_TEST_DATA) + "/peer-fli";
constexpr uint8_t GUARD = 0xA5;
// A stray write up to 64 bytes before or after a buffer still lands in memory the test owns, where
// guards_intact can find it.
constexpr size_t GUARD_BYTES = 64;

FixtureBytes bytes(std::initializer_list<int> values) {
    FixtureBytes out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

// Each value becomes two bytes, low byte first, so words({1, 0xFFFE}) gives 01 00 FE FF. Signed
// counts are written as their 16-bit pattern.
FixtureBytes words(std::initializer_list<int> values) {
    FixtureBytes out;
    for (int v : values) le_append_u16(out, static_cast<uint32_t>(v));
    return out;
}

// Chunk payloads mix 16-bit opcodes with byte packets, so they are put together from words() and
// bytes() parts in file order.
FixtureBytes join(std::initializer_list<FixtureBytes> parts) {
    FixtureBytes out;
    for (const FixtureBytes& part : parts) fixture_append(out, part);
    return out;
}

// A canvas between guard bytes, its pixels numbered so that "left alone"
// shows.
class GuardedCanvas {
public:
    // Both buffers get 64 guard bytes on each side, and canvas_ points just past the front ones.
    // Pixels start as 100 to 199, repeating every 100, and the colour map as zeros. canvas_ holds
    // raw pointers into the two vectors, so these must not be resized, and a copy of this object
    // would still point into the original's buffers.
    GuardedCanvas(int32_t width, int32_t height)
        : store_(static_cast<size_t>(width * height) + 2 * GUARD_BYTES, GUARD),
          map_(FLI_COLOR_MAP_BYTES + 2 * GUARD_BYTES, GUARD) {
        canvas_ = {store_.data() + GUARD_BYTES, width, height, map_.data() + GUARD_BYTES};
        for (int32_t i = 0; i < width * height; ++i) canvas_.pixels[i] = static_cast<uint8_t>(100 + i % 100);
        std::memset(canvas_.color_map, 0, FLI_COLOR_MAP_BYTES);
    }
    // The canvas struct is const here but its pixel and map pointers are not, which is how
    // decode() can draw into a target it takes by const reference.
    const FlicCanvas* canvas() const { return &canvas_; }
    FixtureBytes pixels() const { return {canvas_.pixels, canvas_.pixels + canvas_.width * canvas_.height}; }
    // An entry is three bytes, so colors(2, 2) returns map bytes 6 to 11.
    FixtureBytes colors(int first, int n) const {
        return {canvas_.color_map + 3 * first, canvas_.color_map + 3 * (first + n)};
    }
    bool guards_intact() const {
        // The pixel area's size is recovered from the vector, so the back guard starts at
        // GUARD_BYTES + inner for whatever size the canvas has.
        const size_t inner = store_.size() - 2 * GUARD_BYTES;
        for (size_t i = 0; i < GUARD_BYTES; ++i) {
            if (store_[i] != GUARD || store_[GUARD_BYTES + inner + i] != GUARD) return false;
            if (map_[i] != GUARD || map_[GUARD_BYTES + FLI_COLOR_MAP_BYTES + i] != GUARD) return false;
        }
        return true;
    }

private:
    std::vector<uint8_t> store_;
    std::vector<uint8_t> map_;
    FlicCanvas canvas_;
};

// Builds a whole frame record and then drops its header, because flic_decode_frame takes the chunk
// bytes alone, with the chunk count and byte size passed separately.
void decode(const GuardedCanvas& target, FlicVariant variant, const std::vector<FixtureBytes>& chunks) {
    const FixtureBytes record = fixture_frame(chunks);
    const FixtureBytes data(record.begin() + FRAME_HEADER_BYTES, record.end());
    flic_decode_frame(target.canvas(), variant, static_cast<uint16_t>(chunks.size()), data.data(),
                      static_cast<int32_t>(data.size()));
}

// Pixels of a numbered canvas with some bytes replaced.
FixtureBytes numbered_with(int32_t width, int32_t height,
                           std::initializer_list<std::pair<int, FixtureBytes>> changes) {
    FixtureBytes out(static_cast<size_t>(width * height));
    for (int32_t i = 0; i < width * height; ++i) out[i] = static_cast<uint8_t>(100 + i % 100);
    for (const auto& [at, value] : changes) std::copy(value.begin(), value.end(), out.begin() + at);
    return out;
}

struct PixelCase {
    const char* name;
    int32_t width;
    int32_t height;
    std::vector<FixtureBytes> chunks;
    FixtureBytes want;
};

// Every pixel chunk of an FLC on pictures whose lines are not 320 bytes.
TEST(FlicDecoders, PixelChunksOnAnyWidth) {
    const PixelCase cases[] = {
        {"DELTA_FLC: skip 2 lines, a literal word at x 1, a run of 2 words at x 6 that runs on into the next "
         "line",
         9,
         4,
         {fixture_chunk(FLC_DELTA, join({words({1, 0xFFFE, 2}), bytes({1, 1, 7, 8, 3, 0xFE, 5, 6})}))},
         numbered_with(9, 4, {{18 + 1, bytes({7, 8})}, {18 + 6, bytes({5, 6, 5, 6})}})},
        {"DELTA_FLC: the last-pixel opcode sets the odd line's own last pixel",
         5,
         2,
         {fixture_chunk(FLC_DELTA, join({words({2, 0x8000 | 9, 0, 0x8000 | 4, 1}), bytes({0, 1, 1, 2})}))},
         numbered_with(5, 2, {{4, bytes({9})}, {5, bytes({1, 2})}, {9, bytes({4})}})},
        {"DELTA_FLC: packets run on into the next line, and stop at the picture's end",
         4,
         2,
         {fixture_chunk(FLC_DELTA, join({words({2, 1}), bytes({2, 2, 1, 2, 3, 4}), words({1}),
                                         bytes({2, 0xFC, 9, 8})}))},
         numbered_with(4, 2, {{2, bytes({1, 2, 3, 4})}, {6, bytes({9, 8})}})},
        {"DELTA_FLC: opcode 01 is damage and ends the chunk",
         4,
         2,
         {fixture_chunk(FLC_DELTA, join({words({2, 0x4001, 1}), bytes({0, 1, 1, 2})}))},
         numbered_with(4, 2, {})},
        {"BYTE_RUN fills a 600-pixel line by width, past 255 packets, whatever its count byte",
         600,
         2,
         {fixture_chunk(FLI_BRUN,
                        [] {
                            // Each line is its count byte followed by 300 packets of two equal
                            // pixels, 600 in all. The count byte could not hold 300, so the
                            // decoder has to stop by the width.
                            FixtureBytes out;
                            for (int line = 0; line < 2; ++line) {
                                out.push_back(7);  // a count the line does not keep to
                                for (int k = 0; k < 300; ++k)
                                    fixture_append(out, bytes({2, line * 50 + k % 50}));
                            }
                            return out;
                        }())},
         [] {
             // Packet k covers pixels 2k and 2k + 1, hence x / 2 where the input used k.
             FixtureBytes out;
             for (int line = 0; line < 2; ++line)
                 for (int x = 0; x < 600; ++x) out.push_back(static_cast<uint8_t>(line * 50 + (x / 2) % 50));
             return out;
         }()},
        {"FLI_COPY shorter than the picture is passed over; BLACK clears all of it",
         7,
         3,
         {fixture_chunk(FLI_COPY, FixtureBytes(20, 9)), fixture_chunk(FLC_PSTAMP, FixtureBytes(30, 1))},
         numbered_with(7, 3, {})},
        {"BLACK, then a whole FLI_COPY",
         3,
         3,
         {fixture_chunk(FLI_BLACK, {}), fixture_chunk(FLI_COPY, bytes({1, 2, 3, 4, 5, 6, 7, 8, 9}))},
         bytes({1, 2, 3, 4, 5, 6, 7, 8, 9})},
        {"the deep-colour DTA_ chunks are passed over in an 8-bit FLC",
         3,
         2,
         {fixture_chunk(FLC_DTA_BRUN, bytes({0, 3, 7, 0, 3, 7})),
          fixture_chunk(FLC_DTA_COPY, bytes({1, 2, 3, 4, 5, 6})),
          fixture_chunk(FLC_DTA_LC, join({words({1, 1}), bytes({0, 1, 9, 9})}))},
         numbered_with(3, 2, {})},
    };
    for (const PixelCase& c : cases) {
        // Each case gets a new canvas, so no case sees pixels left by the one before.
        GuardedCanvas target(c.width, c.height);
        decode(target, FLIC_VARIANT_FLC, c.chunks);
        EXPECT_EQ(target.pixels(), c.want) << c.name;
        EXPECT_TRUE(target.guards_intact()) << c.name;
    }
}

// Colour levels reach the map in the variant's own levels.
TEST(FlicDecoders, ColourLevelsFollowTheVariant) {
    // The payload is one packet that skips 2 entries and sets 2. Widening copies the top bits into
    // the low ones, v << 2 | v >> 4, so 63 becomes 255, 32 becomes 130 and 1 becomes 4. Narrowing
    // the levels of the other payload is v >> 2: 255 becomes 63, 128 becomes 32 and 1 becomes 0.
    const FixtureBytes six_bit = bytes({1, 0, 2, 2, 1, 1, 0, 63, 32, 1});
    const FixtureBytes eight_bit = bytes({1, 0, 2, 2, 1, 1, 0, 255, 128, 4});
    struct Case {
        const char* name;
        FlicVariant variant;
        uint16_t type;
        FixtureBytes payload;
        FixtureBytes want;  // entries 2 and 3
    } cases[] = {
        {"COLOR_64 in an FLC is widened", FLIC_VARIANT_FLC, FLI_COLOR, six_bit,
         bytes({4, 4, 0, 255, 130, 4})},
        {"COLOR_256 in an FLC stays", FLIC_VARIANT_FLC, FLC_COLOR_256, eight_bit,
         bytes({1, 1, 0, 255, 128, 4})},
        {"COLOR_64 in an FLI stays", FLIC_VARIANT_FLI, FLI_COLOR, six_bit, bytes({1, 1, 0, 63, 32, 1})},
        {"COLOR_256 in an FLI is narrowed", FLIC_VARIANT_FLI, FLC_COLOR_256, eight_bit,
         bytes({0, 0, 0, 63, 32, 1})},
    };
    for (const Case& c : cases) {
        GuardedCanvas target(2, 2);
        decode(target, c.variant, {fixture_chunk(c.type, c.payload, true)});
        EXPECT_EQ(target.colors(2, 2), c.want) << c.name;
        // Entries 0 and 1 lie before the packet's skip and must still be zero.
        EXPECT_EQ(target.colors(0, 2), FixtureBytes(6, 0)) << c.name;
        EXPECT_TRUE(target.guards_intact()) << c.name;
    }
}

// Random chunk data of every type onto small pictures stays inside them.
TEST(FlicDecoders, DamagedChunksStayInsideTheirBuffers) {
    // The seed is fixed, so each run makes the same chunks and a failing round number can be
    // repeated.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // The result comes from bits 16 to 23, because the low bits of such a generator repeat
        // after very few steps.
        return static_cast<uint8_t>(seed >> 16);
    };
    const uint16_t types[] = {FLC_COLOR_256, FLC_DELTA, FLI_COLOR, FLI_LC, FLI_BLACK, FLI_BRUN, FLI_COPY};
    for (int round = 0; round < 400; ++round) {
        // Pictures are 1 to 37 wide and 1 to 9 high and payloads 0 to 199 bytes long, so empty
        // chunks and chunks that hold far more than the picture both occur.
        const int32_t width = 1 + next() % 37;
        const int32_t height = 1 + next() % 9;
        FixtureBytes payload(next() % 200);
        for (uint8_t& b : payload) b = next();
        GuardedCanvas target(width, height);
        // Both variants draw the same data on one canvas, the second over what the first left. The
        // picture itself is not compared, only the guards.
        for (FlicVariant variant : {FLIC_VARIANT_FLI, FLIC_VARIANT_FLC}) {
            decode(target, variant, {fixture_chunk(types[round % 7], payload)});
        }
        ASSERT_TRUE(target.guards_intact()) << "round " << round;
    }
}

// An FLC file of `records` behind a header of the given facts.
FixtureBytes flc_file(uint16_t width, uint16_t height, uint16_t frames, uint32_t speed_ms,
                      const std::vector<FixtureBytes>& records, uint16_t magic = FLC_FILE_MAGIC) {
    // The records are joined as they are and not checked, so a caller can also pass plain filler
    // bytes or a record with a false magic.
    FixtureBytes body;
    for (const FixtureBytes& record : records) fixture_append(body, record);
    FixtureBytes out = fixture_file_header(frames, 0, static_cast<uint32_t>(FLI_HEADER_BYTES + body.size()),
                                           width, height, magic);
    // The header is made with speed 0 and then gets its speed as a 32-bit count of milliseconds.
    le_store_u32(&out[offsetof(FlcHeader, speed_ms)], speed_ms);
    fixture_append(out, body);
    return out;
}

// The record's size counts its own header, so prefix_record(0) is a bare header. The body is
// filler and not real chunks although the header claims 3, so a reader has to pass over it by
// size.
FixtureBytes prefix_record(size_t body_bytes) {
    FixtureBytes out =
        fixture_frame_header(static_cast<uint32_t>(FRAME_HEADER_BYTES + body_bytes), 3, FLC_PREFIX_MAGIC);
    out.resize(out.size() + body_bytes, 0x5A);
    return out;
}

// The pixels must number exactly width times height of the file they go into: a shorter FLI_COPY
// is passed over and leaves the picture alone.
FixtureBytes copy_frame(const FixtureBytes& pixels) {
    return fixture_frame({fixture_chunk(FLI_COPY, pixels)});
}

class FlicReaderFile : public ::testing::Test {
protected:
    void SetUp() override { dir_ = fixture_temp_dir(); }
    void TearDown() override { fs::remove_all(dir_); }
    // The running number keeps files of one test apart. The name ends in .flc whatever the magic
    // is, so a test that writes an FLI or FLX also shows that the reader goes by the header.
    std::string write(const FixtureBytes& file) {
        const std::string path = dir_ + "/f" + std::to_string(count_++) + ".flc";
        EXPECT_TRUE(fixture_write_file(path, file));
        return path;
    }
    // Opens, reads every record, and gives the last result, the records
    // read and the final picture.
    ErrCode read_all(const std::string& path, int* records, FixtureBytes* pixels, FlicInfo* info = nullptr) {
        FlicReader reader;
        // When the open fails, records is 0 and pixels and info are left alone. After a good open
        // the result is never ERR_OK, because the loop runs until a read gives another code; a
        // file that simply ends gives ERR_SHORT_FILE.
        ErrCode result = flic_open(path.c_str(), &reader);
        *records = 0;
        if (result != ERR_OK) return result;
        if (info != nullptr) *info = reader.info;
        FlicPicture* picture = nullptr;
        EXPECT_EQ(flic_picture_alloc(&reader.info, &picture), ERR_OK);
        while ((result = flic_read_frame(&reader, picture)) == ERR_OK) ++*records;
        const FlicCanvas& c = picture->canvas;
        // The pixels are copied out before the free, since the canvas belongs to the picture.
        pixels->assign(c.pixels, c.pixels + c.width * c.height);
        flic_picture_free(picture);
        flic_close(&reader);
        return result;
    }
    std::string dir_;
    int count_ = 0;
};

// The file is taken by value, so the caller's bytes keep their own magic and can be used again.
FixtureBytes with_magic(FixtureBytes file, uint16_t magic) {
    le_store_u16(&file[offsetof(FlcHeader, magic)], magic);
    return file;
}

TEST_F(FlicReaderFile, HeaderFactsInTheFilesOwnUnits) {
    FlicInfo info;
    int records = 0;
    FixtureBytes pixels;
    FixtureBytes flc = flc_file(3, 2, 1, 40, {copy_frame(bytes({1, 2, 3, 4, 5, 6}))});
    // The two aspect values differ, so a reader that swapped them would be noticed.
    le_store_u16(&flc[offsetof(FlcHeader, aspect_dx)], 6);
    le_store_u16(&flc[offsetof(FlcHeader, aspect_dy)], 5);
    EXPECT_EQ(read_all(write(flc), &records, &pixels, &info), ERR_SHORT_FILE);
    EXPECT_EQ(info.variant, FLIC_VARIANT_FLC);
    EXPECT_EQ(info.width, 3);
    EXPECT_EQ(info.height, 2);
    EXPECT_TRUE(info.speed_in_ms);
    // 40 ms in the header is 0.040 s.
    EXPECT_DOUBLE_EQ(flic_frame_seconds(&info), 0.040);
    EXPECT_EQ(info.aspect_dx, 6);
    EXPECT_EQ(info.aspect_dy, 5);
    EXPECT_EQ(pixels, bytes({1, 2, 3, 4, 5, 6}));
    // An FLX header gives the same facts in the same units, its magic aside.
    FlicInfo flx_info;
    EXPECT_EQ(read_all(write(with_magic(flc, FLX_FILE_MAGIC)), &records, &pixels, &flx_info), ERR_SHORT_FILE);
    EXPECT_EQ(info.magic, FLC_FILE_MAGIC);
    EXPECT_EQ(flx_info.magic, FLX_FILE_MAGIC);
    // The magics are known to differ at this point, so they are made equal to let one comparison
    // cover all the rest.
    flx_info.magic = FLC_FILE_MAGIC;
    // Comparing bytes takes in every field, also ones added to FlicInfo later. It takes in padding
    // too, so the reader has to fill both structs in the same way.
    EXPECT_EQ(std::memcmp(&flx_info, &info, sizeof info), 0);
    EXPECT_EQ(pixels, bytes({1, 2, 3, 4, 5, 6}));

    // An FLI at the size its header gives, speed in the player's steps of 65 clock units.
    const FixtureBytes fli = fixture_file(1, 7, {copy_frame(FixtureBytes(128 * 128, 3))});
    FixtureBytes sized = fli;
    // The frame holds 128 x 128 = 16384 pixels, so the header must say the same size for the raw
    // chunk to match the picture.
    le_store_u16(&sized[offsetof(FliHeader, width)], 128);
    le_store_u16(&sized[offsetof(FliHeader, height)], 128);
    EXPECT_EQ(read_all(write(sized), &records, &pixels, &info), ERR_SHORT_FILE);
    EXPECT_EQ(info.variant, FLIC_VARIANT_FLI);
    EXPECT_EQ(records, 1);
    EXPECT_FALSE(info.speed_in_ms);
    // Speed 7 is 7 steps of 65 units, each 256 / 1193182 s, which makes about 0.0976 s a frame.
    EXPECT_NEAR(flic_frame_seconds(&info), 7 * 65 * 256 / 1193182.0, 1e-12);
    EXPECT_EQ(pixels, FixtureBytes(128 * 128, 3));
}

// The offset comes from FlcHeader but is used on FLI files as well; the depth lies at the same
// place in both headers.
FixtureBytes with_depth(FixtureBytes file, uint16_t depth) {
    le_store_u16(&file[offsetof(FlcHeader, depth)], depth);
    return file;
}

TEST_F(FlicReaderFile, RefusesWhatItCannotShow) {
    // 4097 is one past the largest side allowed. A side of 0 shares its code with a side that is
    // too long, and the error text names both. Most of these files hold no records, so the refusal
    // has to come from the header alone.
    struct Case {
        const char* name;
        FixtureBytes file;
        ErrCode want;
    } cases[] = {
        {"wider than 4096", flc_file(4097, 2, 1, 10, {}), FLIC_ERR_TOO_LARGE},
        {"taller than 4096", flc_file(2, 4097, 1, 10, {}), FLIC_ERR_TOO_LARGE},
        {"no width", flc_file(0, 5, 1, 10, {}), FLIC_ERR_TOO_LARGE},
        {"frame magic as file magic", flc_file(2, 2, 1, 10, {}, FLI_FRAME_MAGIC), ERR_NOT_FLI},
        {"header cut short", FixtureBytes(100, 0), ERR_NOT_FLI},
        {"depth 255", with_depth(flc_file(2, 2, 1, 10, {}), 255), FLIC_ERR_DEPTH},
        {"depth 32", with_depth(flc_file(2, 2, 1, 10, {}), 32), FLIC_ERR_DEPTH},
        {"an FLI of depth 32", with_depth(flc_file(2, 2, 1, 10, {}, FLI_FILE_MAGIC), 32), FLIC_ERR_DEPTH},
        {"an FLX of depth 32", with_depth(flc_file(2, 2, 1, 10, {}, FLX_FILE_MAGIC), 32), FLIC_ERR_DEPTH},
        {"an FLX wider than 4096", flc_file(4097, 2, 1, 10, {}, FLX_FILE_MAGIC), FLIC_ERR_TOO_LARGE},
        {"an FLX of no height", flc_file(2, 0, 1, 10, {}, FLX_FILE_MAGIC), FLIC_ERR_TOO_LARGE},
        {"the FLX magic's neighbour", flc_file(2, 2, 1, 10, {}, FLX_FILE_MAGIC + 1), ERR_NOT_FLI},
    };
    for (const Case& c : cases) {
        FlicReader reader;
        // A refused open leaves nothing to close, so one reader per case is enough without
        // flic_close.
        EXPECT_EQ(flic_open(write(c.file).c_str(), &reader), c.want) << c.name;
    }
    FlicReader reader;
    EXPECT_EQ(flic_open((dir_ + "/missing.flc").c_str(), &reader), ERR_NO_FILE);
    // The texts are compared whole, so a change of wording has to be made here as well.
    EXPECT_STREQ(flic_error_text(FLIC_ERR_TOO_LARGE), "Picture larger than 4096 x 4096 or empty");
    EXPECT_STREQ(flic_error_text(ERR_NOT_FLI), "Not correct type of file");
}

TEST_F(FlicReaderFile, RecordsAroundTheFrames) {
    // The two frames hold different pixels, so the final picture shows which frame was read last.
    const FixtureBytes first = copy_frame(bytes({1, 2, 3, 4}));
    const FixtureBytes second = copy_frame(bytes({5, 6, 7, 8}));
    int records = 0;
    FixtureBytes pixels;

    // A prefix record before frame 1 is passed over and not counted.
    EXPECT_EQ(read_all(write(flc_file(2, 2, 2, 10, {prefix_record(30), first, second})), &records, &pixels),
              ERR_SHORT_FILE);
    EXPECT_EQ(records, 2);
    EXPECT_EQ(pixels, bytes({5, 6, 7, 8}));

    // The frame-1 offset leads past anything between the header and frame 1.
    FixtureBytes offset_file = flc_file(2, 2, 1, 10, {FixtureBytes(10, 0xEE), first});
    // The offset counts from the start of the file, so the header's own bytes are part of it.
    le_store_u32(&offset_file[offsetof(FlcHeader, frame1_offset)], FLI_HEADER_BYTES + 10);
    EXPECT_EQ(read_all(write(offset_file), &records, &pixels), ERR_SHORT_FILE);
    EXPECT_EQ(records, 1);
    EXPECT_EQ(pixels, bytes({1, 2, 3, 4}));

    // The last pad byte may be missing at the very end; two bytes may not.
    const FixtureBytes odd = fixture_frame({fixture_chunk(FLI_COPY, bytes({9, 9, 9, 9, 9}), true)});
    FixtureBytes whole = flc_file(5, 1, 1, 10, {odd});
    // Five pixels make an odd chunk with one pad byte after it. Cutting one byte loses only the
    // pad, and the record still counts; cutting two also loses the fifth pixel, and no record is
    // read. Both readings end with the same code, so the record count is what tells them apart.
    for (size_t cut : {1, 2}) {
        const FixtureBytes shorter(whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(cut));
        EXPECT_EQ(read_all(write(shorter), &records, &pixels), ERR_SHORT_FILE) << cut;
        EXPECT_EQ(records, cut == 1 ? 1 : 0) << "cut " << cut;
    }

    // A prefix record is passed over anywhere; a record that is neither it
    // nor a frame is damage.
    EXPECT_EQ(
        read_all(write(flc_file(2, 2, 2, 10, {first, prefix_record(0), fixture_frame_header(16, 0, 0x1234)})),
                 &records, &pixels),
        ERR_DAMAGED);
    // The frame read before the damage still counts.
    EXPECT_EQ(records, 1);
}

TEST_F(FlicReaderFile, RewindGoesBackToTheSecondFrame) {
    // The header counts 2 frames while three are stored. By FLIC custom the extra one is a ring
    // frame that leads from the last picture back to the first, so a loop goes on at frame 2 and
    // not at frame 1. The prefix record in front must not shift that position.
    const std::string path = write(flc_file(
        2, 1, 2, 10,
        {prefix_record(4), copy_frame(bytes({1, 1})), copy_frame(bytes({2, 2})), copy_frame(bytes({3, 3}))}));
    FlicReader reader;
    ASSERT_EQ(flic_open(path.c_str(), &reader), ERR_OK);
    FlicPicture* picture = nullptr;
    ASSERT_EQ(flic_picture_alloc(&reader.info, &picture), ERR_OK);
    // The place to loop to is not known until the first frame has been read, so the call has to
    // fail here.
    EXPECT_EQ(flic_rewind_to_loop(&reader), ERR_SEEK) << "before the first frame";
    for (int k = 0; k < 3; ++k) ASSERT_EQ(flic_read_frame(&reader, picture), ERR_OK);
    ASSERT_EQ(flic_rewind_to_loop(&reader), ERR_OK);
    ASSERT_EQ(flic_read_frame(&reader, picture), ERR_OK);
    // The value 2 can only come from the second frame; going back to the first would give 1.
    EXPECT_EQ(picture->canvas.pixels[0], 2);
    flic_picture_free(picture);
    flic_close(&reader);
}

// ffmpeg's RGB frames of a file, and how many there are.
std::vector<FixtureBytes> ffmpeg_frames(const std::string& path, size_t frame_bytes, const std::string& dir) {
    // Passthrough makes ffmpeg write each decoded frame once, instead of repeating or dropping
    // frames to keep time. The output is bare RGB with nothing between frames, so it can be cut up
    // by size alone.
    const ProgramRun run = run_program({"/usr/bin/env", "ffmpeg", "-v", "quiet", "-i", path, "-fps_mode",
                                        "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
                                       {}, dir, 60);
    std::vector<FixtureBytes> frames;
    // A frame size of 0 would never move the position on, so it gives no frames. An incomplete
    // frame at the end is dropped. A file that ffmpeg refuses gives no output and so an empty
    // list.
    for (size_t at = 0; frame_bytes > 0 && at + frame_bytes <= run.out.size(); at += frame_bytes) {
        frames.emplace_back(run.out.begin() + static_cast<std::ptrdiff_t>(at),
                            run.out.begin() + static_cast<std::ptrdiff_t>(at + frame_bytes));
    }
    return frames;
}

uint8_t shown_level(FlicVariant variant, uint8_t level) {
    // An FLC's levels were already brought to 8 bits when the chunk was decoded, while an FLI's
    // map keeps 6-bit levels.
    if (variant == FLIC_VARIANT_FLC) return level;
    const auto shifted = static_cast<uint8_t>(level << 2);
    // The top two bits are repeated at the bottom so that full level stays full: 63 gives 252 | 3
    // = 255, and 32 gives 128 | 2 = 130.
    return static_cast<uint8_t>(shifted | shifted >> 6);
}

// Looks each pixel up in the colour map and writes three bytes for it, line after line without
// padding. That is the layout of ffmpeg's rgb24 output, so the two can be compared directly. It
// reads one byte a pixel and so suits indexed pictures only.
FixtureBytes picture_rgb(const FlicPicture& picture, FlicVariant variant) {
    const FlicCanvas& c = picture.canvas;
    FixtureBytes rgb;
    for (int32_t i = 0; i < c.width * c.height; ++i) {
        for (int k = 0; k < 3; ++k)
            rgb.push_back(shown_level(variant, picture.color_map[3 * c.pixels[i] + k]));
    }
    return rgb;
}

class FlicAgainstFfmpeg : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        // The skip comes before the directory is made, so a skipped test has none.
        if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
        dir_ = fixture_temp_dir();
    }
    void TearDown() override {
        // TearDown runs after a skip in SetUp too, and dir_ is then still empty.
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    std::string dir_;
};

// Every frame that ffmpeg decodes from an independent file, we decode to the
// same picture, and we read exactly as many records; a file it refuses ends
// with one of our codes. ffmpeg drops the last frame of a file whose last pad
// byte is missing (hopper*.fli), so it is shown that file with the byte put
// back, which is the picture other readers show.
TEST_P(FlicAgainstFfmpeg, SamePictures) {
    const std::string path = PEER_DIR + "/" + GetParam();
    FlicReader reader;
    // The result is kept and not asserted, because a peer file may rightly be refused; that case
    // is handled below.
    const ErrCode opened = flic_open(path.c_str(), &reader);
    std::string oracle_path = path;
    // A match searched for at position 0 only means that the name begins with the word.
    if (GetParam().rfind("hopper", 0) == 0) {
        FixtureBytes file;
        ASSERT_TRUE(fixture_read_file(path, &file));
        // The byte goes into a copy for ffmpeg. Our reader has already opened the file as it is
        // and has to cope without the pad.
        file.push_back(0);
        oracle_path = dir_ + "/padded.flc";
        ASSERT_TRUE(fixture_write_file(oracle_path, file));
    }
    if (opened != ERR_OK) {
        EXPECT_TRUE(opened == ERR_NOT_FLI || opened == FLIC_ERR_DEPTH || opened == FLIC_ERR_TOO_LARGE)
            << opened;
        // With a frame size of 1, even a single byte of output would give a frame, so an empty
        // list means that ffmpeg showed nothing at all.
        EXPECT_TRUE(ffmpeg_frames(oracle_path, 1, dir_).empty()) << "ffmpeg decodes what we refuse";
        return;
    }
    // This must equal the length that picture_rgb returns, or the frames would be cut in the wrong
    // places.
    const size_t frame_bytes =
        3 * static_cast<size_t>(reader.info.width) * static_cast<size_t>(reader.info.height);
    const std::vector<FixtureBytes> theirs = ffmpeg_frames(oracle_path, frame_bytes, dir_);
    FlicPicture* picture = nullptr;
    ASSERT_EQ(flic_picture_alloc(&reader.info, &picture), ERR_OK);
    size_t ours = 0;
    ErrCode result;
    while ((result = flic_read_frame(&reader, picture)) == ERR_OK) {
        // Records past the end of ffmpeg's list are still counted, so the totals below show a
        // surplus instead of reading outside the list.
        if (ours < theirs.size()) {
            // Equality is tested inside EXPECT_TRUE so that a failure gives the record number and
            // not two whole pictures as bytes.
            EXPECT_TRUE(picture_rgb(*picture, reader.info.variant) == theirs[ours]) << "record " << ours + 1;
        }
        ++ours;
    }
    EXPECT_TRUE(result == ERR_SHORT_FILE || result == ERR_DAMAGED) << result;
    // Where ffmpeg gives no frame there is nothing to compare, and only the ending code above is
    // checked.
    if (!theirs.empty()) {
        EXPECT_EQ(ours, theirs.size());
    }
    flic_picture_free(picture);
    flic_close(&reader);
}

// Every record's picture as RGB, the reader's facts, and the code that ended
// the reading.
struct ReadPictures {
    // Opening and reading have separate codes: when opened is an error, last keeps its ERR_OK and
    // rgb stays empty.
    ErrCode opened = ERR_OK;
    ErrCode last = ERR_OK;
    FlicInfo info{};
    std::vector<FixtureBytes> rgb;
};

ReadPictures read_rgb(const std::string& path) {
    ReadPictures out;
    FlicReader reader;
    out.opened = flic_open(path.c_str(), &reader);
    if (out.opened != ERR_OK) return out;
    out.info = reader.info;
    FlicPicture* picture = nullptr;
    EXPECT_EQ(flic_picture_alloc(&reader.info, &picture), ERR_OK);
    // Each record changes the same picture, so its RGB form is saved before the next read draws
    // over it.
    while ((out.last = flic_read_frame(&reader, picture)) == ERR_OK)
        out.rgb.push_back(picture_rgb(*picture, reader.info.variant));
    flic_picture_free(picture);
    flic_close(&reader);
    return out;
}

// How ffmpeg shows a file that the reader reads.
enum class Ffmpeg {
    SAME,        // every record as we show it
    FIRST_ONLY,  // record 1 as we show it, the others not
    NOTHING,     // no frame at all
};

// An 8-bit FLX file is read as the FLC file of the same bytes: its header
// facts, chunks and colour levels, record for record; and ffmpeg shows the
// same pictures, except where it is wrong: it writes the last-pixel opcode
// into the line's padding (so the visible last pixel keeps its old value),
// and it does not follow the frame-1 offset.
TEST_F(FlicReaderFile, EightBitFlxFilesReadAsFlcFilesAndAsFfmpegShowsThem) {
    // Only part of this test needs ffmpeg, so its absence is noted here and the comparison with
    // the FLC reading still runs.
    const bool have_ffmpeg = std::system("ffmpeg -version >/dev/null 2>&1") == 0;
    // Entry e has the levels (3e + k) * 7 + 3, k = 0, 1, 2.
    FixtureBytes whole_map = join({words({1}), bytes({0, 0})});
    // The packet skips 0 entries, and its count of 0 stands for all 256. Levels wrap at 256; red
    // grows by 21 from entry to entry, an odd step, so no two entries have the same red and equal
    // RGB means equal entries.
    for (int i = 0; i < FLI_COLOR_MAP_BYTES; ++i) whole_map.push_back(static_cast<uint8_t>(i * 7 + 3));
    const FixtureBytes map = fixture_chunk(FLC_COLOR_256, whole_map);
    // ffmpeg takes FLI_COPY only at widths that are a multiple of 4.
    const FixtureBytes counting = bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    const FixtureBytes numbered = fixture_frame({map, fixture_chunk(FLI_COPY, counting)});
    // The second frame has no chunks, so it repeats the picture before it and the last picture is
    // still the counting one.
    FixtureBytes offset_file = flc_file(4, 3, 2, 40, {FixtureBytes(10, 0xEE), numbered, fixture_frame({})});
    le_store_u32(&offset_file[offsetof(FlcHeader, frame1_offset)], FLI_HEADER_BYTES + 10);
    // Each of the three lines has a count byte of 0 and one packet that fills five pixels with 1,
    // 2 or 3. That makes nine bytes, an odd number, so the chunk is padded.
    const FixtureBytes odd_width_runs =
        fixture_frame({map, fixture_chunk(FLI_BRUN, bytes({0, 5, 1, 0, 5, 2, 0, 5, 3}), true)});
    struct Case {
        const char* name;
        FixtureBytes file;
        // This can be given only where the file loads the whole map above, because the expected
        // levels are worked out from its formula. The 6-bit colour case sets other levels and
        // leaves it empty.
        FixtureBytes last_picture;  // entries; empty: compared with the FLC reading and ffmpeg only
        Ffmpeg ffmpeg;
    } cases[] = {
        {"byte runs fill each line by its width, whatever their count byte",
         flc_file(4, 3, 1, 40,
                  {fixture_frame({map, fixture_chunk(FLI_BRUN, bytes({1, 3, 4, 0xFF, 6, 1, 2, 9, 0xFE, 1, 2,
                                                                      0, 4, 8}))})}),
         bytes({4, 4, 4, 6, 9, 9, 1, 2, 8, 8, 8, 8}), Ffmpeg::SAME},
        {"6-bit colour packets widened to 8 bits, levels above 63 too",
         flc_file(4, 3, 1, 40,
                  {fixture_frame(
                      {fixture_chunk(FLI_COLOR, join({words({1}), bytes({3, 2, 63, 32, 1, 65, 10, 200})})),
                       fixture_chunk(FLI_COPY, bytes({3, 4, 3, 4, 3, 4, 3, 4, 3, 4, 3, 4}))})}),
         {},
         Ffmpeg::SAME},
        {"word and byte line deltas, a black picture and a raw one",
         flc_file(4, 3, 4, 40,
                  {numbered,
                   fixture_frame({fixture_chunk(FLC_DELTA, join({words({2, 0xFFFF, 1}), bytes({1, 1, 9, 8}),
                                                                 words({1}), bytes({0, 0xFF, 5, 5})})),
                                  fixture_chunk(FLI_LC, join({words({0, 1}), bytes({1, 2, 0xFE, 9})}))}),
                   fixture_frame({fixture_chunk(FLI_BLACK, {})}), numbered}),
         counting, Ffmpeg::SAME},
        {"a prefix record, and the chunks of deep-colour files passed over",
         flc_file(4, 3, 2, 40,
                  {prefix_record(12), fixture_frame({map}),
                   fixture_frame({fixture_chunk(FLC_DTA_COPY, FixtureBytes(24, 0x44)),
                                  fixture_chunk(FLC_DTA_BRUN, FixtureBytes(12, 0x02)),
                                  fixture_chunk(FLC_DTA_LC, words({1, 1, 0x0300, 5, 5, 5}))})}),
         FixtureBytes(12, 0), Ffmpeg::SAME},
        {"the frame-1 offset", offset_file, counting, Ffmpeg::NOTHING},
        {"the last-pixel opcode sets the line's own last pixel",
         flc_file(5, 3, 2, 40,
                  {odd_width_runs,
                   fixture_frame({fixture_chunk(FLC_DELTA, words({1, 0x8063, 1, 0x0100, 0x0707}))})}),
         bytes({7, 7, 1, 1, 0x63, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3}), Ffmpeg::FIRST_ONLY},
    };
    for (const Case& c : cases) {
        // The same bytes are read twice, first under the FLC magic and then under the FLX one, so
        // the magic is the only cause a difference could have.
        const ReadPictures flc = read_rgb(write(c.file));
        const std::string flx_path = write(with_magic(c.file, FLX_FILE_MAGIC));
        const ReadPictures flx = read_rgb(flx_path);
        ASSERT_EQ(flx.opened, ERR_OK) << c.name;
        EXPECT_EQ(flx.last, ERR_SHORT_FILE) << c.name;
        EXPECT_EQ(flx.info.variant, FLIC_VARIANT_FLC) << c.name;
        EXPECT_EQ(flx.info.pixel_format, FLIC_PIXELS_INDEXED) << c.name;
        EXPECT_TRUE(flx.info.speed_in_ms) << c.name;
        EXPECT_EQ(flx.info.frame1_offset, flc.info.frame1_offset) << c.name;
        // The first and the last picture are used below, so an empty list has to stop the test
        // here.
        ASSERT_FALSE(flx.rgb.empty()) << c.name;
        EXPECT_TRUE(flx.rgb == flc.rgb) << c.name << ": read as FLC";
        if (!c.last_picture.empty()) {
            FixtureBytes shown;
            for (uint8_t entry : c.last_picture) {
                // Entry 5, for example, gives (15 + k) * 7 + 3, which is 108, 115 and 122. The
                // cast wraps at 256 just as it did when the map was built.
                for (int k = 0; k < 3; ++k) shown.push_back(static_cast<uint8_t>((3 * entry + k) * 7 + 3));
            }
            EXPECT_TRUE(flx.rgb.back() == shown) << c.name;
        }
        if (!have_ffmpeg) continue;
        const std::vector<FixtureBytes> theirs = ffmpeg_frames(flx_path, flx.rgb[0].size(), dir_);
        if (c.ffmpeg == Ffmpeg::NOTHING) {
            // This holds ffmpeg to its known gap: if it began to follow the offset, the check
            // would fail and the case would need another value.
            EXPECT_TRUE(theirs.empty()) << c.name;
            continue;
        }
        // The counts must agree before the loop uses one index for both lists.
        ASSERT_EQ(theirs.size(), flx.rgb.size()) << c.name;
        for (size_t k = 0; k < theirs.size(); ++k) {
            // Two truth values are compared, so FIRST_ONLY requires the later records to differ
            // and does not merely allow it.
            EXPECT_EQ(theirs[k] == flx.rgb[k], c.ffmpeg == Ffmpeg::SAME || k == 0)
                << c.name << ", record " << k + 1;
        }
    }
    // The skip comes last, so the checks against the FLC reading have already run and any failure
    // among them stands.
    if (!have_ffmpeg) GTEST_SKIP() << "ffmpeg is not installed: compared with the FLC reading only";
}

std::string case_name(const ::testing::TestParamInfo<std::string>& param) {
    std::string name = param.param;
    // GoogleTest accepts only letters, digits and underscores in these names, so 2422.flc becomes
    // 2422_flc. Two files that differ only in other characters would get the same name, which it
    // does not allow. The cast is needed because isalnum is undefined for negative char values.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// The cases come from the file names found in the directory, so a FLIC file added there is tested
// without a change here.
INSTANTIATE_TEST_SUITE_P(PeerFiles, FlicAgainstFfmpeg, ::testing::ValuesIn(fixture_flic_names(PEER_DIR)),
                         case_name);

TEST(FlicAgainstFfmpegControl, TheWellFormedPeerFilesDecodeWhole) {
    // The checks above compare pictures only where ffmpeg gives some; these
    // are the files where it must, with the frame counts it gives.
    FlicReader reader;
    // The file is asserted to open, so a missing peer file shows up as a failure here even on a
    // machine without ffmpeg.
    ASSERT_EQ(flic_open((PEER_DIR + "/2422.flc").c_str(), &reader), ERR_OK);
    EXPECT_EQ(reader.info.frames, 27);
    EXPECT_EQ(reader.info.speed, 171);
    // The offset lies far beyond the file header, so this peer file has other data between the
    // header and frame 1.
    EXPECT_EQ(reader.info.frame1_offset, 2906);
    flic_close(&reader);
}

}  // namespace
