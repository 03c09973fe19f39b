// SPDX-License-Identifier: MIT
// Deep-colour FLC and FLI files (depths 15, 16 and 24): files built here with every
// pixel chunk of those depths, read by the general reader and compared with
// the pictures they were made from and with ffmpeg's frames in the same pixel
// format; edge cases of each chunk; damaged data; and the RGB view that the
// players draw through.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "anim/decoder.h"
#include "anim/fli_format.h"
#include "anim/flic_reader.h"
#include "anim/flic_rgb.h"
#include "pcsvc/byte_order.h"
#include "tests/deep_flc_fixture.h"
#include "tests/fli_fixture.h"
#include "tests/program_run.h"

namespace {

namespace fs = std::filesystem;

// Local shorthand for `deep_chunk`. The fuzz test further down calls `fixture_chunk` instead.
FixtureBytes chunk(uint16_t type, const FixtureBytes& payload) {
    return deep_chunk(type, payload);
}

// How a frame carries its picture.
enum class Carry { BYTE_RUN, DTA_BRUN, COPY, DTA_COPY, DELTA, DTA_LC, BLACK_THEN_DELTA };

// Returns the chunk bytes that turn `before` into `after`, and stores in `*chunks` how many chunks
// they hold. The caller needs that number for the frame header, since the bytes come back joined
// together. Only the two plain delta carries read `before`; the others rebuild the whole picture
// from `after`.
FixtureBytes pixel_chunks(Carry carry, const DeepImage& before, const DeepImage& after, int* chunks) {
    *chunks = 1;
    switch (carry) {
        case Carry::BYTE_RUN:
            // The same packet encoder serves both run-length chunks, and only the unit differs.
            // Here a line is width times bpp units of one byte, so 130 pixels of 2 bytes make 260
            // units; the `DTA_BRUN` case passes 130 units of 2 bytes.
            return chunk(FLI_BRUN, deep_brun_payload(after.bytes, after.width * after.bpp, after.height, 1));
        case Carry::DTA_BRUN:
            return chunk(FLC_DTA_BRUN, deep_brun_payload(after.bytes, after.width, after.height, after.bpp));
        case Carry::COPY:
            return chunk(FLI_COPY, deep_copy_payload(after));
        case Carry::DTA_COPY:
            return chunk(FLC_DTA_COPY, deep_copy_payload(after));
        case Carry::DELTA:
            return chunk(FLC_DELTA, deep_delta_payload(before, after));
        case Carry::DTA_LC:
            return chunk(FLC_DTA_LC, deep_delta_payload(before, after));
        case Carry::BLACK_THEN_DELTA: {
            *chunks = 2;
            // Copying `after` keeps its size and bpp, and then the bytes are zeroed. The delta has
            // to be made against this black picture and not against `before`, because the BLACK
            // chunk ahead of it has already cleared the canvas when the delta is applied.
            DeepImage black = after;
            std::fill(black.bytes.begin(), black.bytes.end(), 0);
            FixtureBytes out = chunk(FLI_BLACK, {});
            fixture_append(out, chunk(FLC_DELTA, deep_delta_payload(black, after)));
            return out;
        }
    }
    // Reached only for a value outside the enumeration, as each enumerator returns from the
    // switch.
    return {};
}

// Chunks that mean something in 8-bit files and nothing here: both colour
// chunks, a thumbnail, and a byte-oriented delta that would change line 0.
FixtureBytes passed_over_chunks() {
    // One packet as a little-endian word, skip 0, count 2, then two colours of three bytes. The
    // FLI_COLOR chunk below has the same layout with a single colour.
    FixtureBytes out = chunk(FLC_COLOR_256, {1, 0, 0, 2, 10, 20, 30, 40, 50, 60});
    fixture_append(out, chunk(FLI_COLOR, {1, 0, 0, 1, 10, 20, 30}));
    fixture_append(out, chunk(FLC_PSTAMP, FixtureBytes(20, 0x77)));
    fixture_append(out, chunk(FLI_LC, {0, 0, 1, 0, 1, 0, 0xFD, 0x55}));
    return out;
}

// Wraps chunks that are already joined. `fixture_frame` takes its count from a vector of separate
// chunks, so here the caller states the count, and it must match what `chunk_bytes` holds. The
// record size includes the header.
FixtureBytes frame_of(const FixtureBytes& chunk_bytes, int chunks) {
    FixtureBytes out = fixture_frame_header(static_cast<uint32_t>(FRAME_HEADER_BYTES + chunk_bytes.size()),
                                            static_cast<uint16_t>(chunks));
    fixture_append(out, chunk_bytes);
    return out;
}

// A built file together with the raw pixel bytes expected after each of its records, in the same
// order.
struct Sequence {
    FixtureBytes file;
    std::vector<FixtureBytes> pictures;  // what each record leaves
};

// Builds `frames` test pictures and encodes the first with `first` and the rest with `later`, each
// relative to the picture before it. No ring frame is added, so a reader that gets through all the
// records then runs out of file.
Sequence make_sequence(const DeepFormat& format, int32_t width, int32_t height, Carry first, Carry later,
                       bool with_passed_over, int frames = 4) {
    Sequence out;
    std::vector<FixtureBytes> records;
    // Starts all zero, so a delta used for the first frame would be taken from a black picture.
    DeepImage shown{width, height, format.bytes_per_pixel,
                    FixtureBytes(static_cast<size_t>(width * height * format.bytes_per_pixel), 0)};
    for (int k = 0; k < frames; ++k) {
        const DeepImage next = deep_test_image(width, height, format.bytes_per_pixel, k);
        int chunks = 0;
        FixtureBytes body = pixel_chunks(k == 0 ? first : later, shown, next, &chunks);
        if (with_passed_over) {
            // These follow the pixel chunks, so anything they changed would still be visible in
            // the finished picture. The 4 added to the count is the number of chunks that
            // `passed_over_chunks` returns and must change with it.
            fixture_append(body, passed_over_chunks());
            chunks += 4;
        }
        records.push_back(frame_of(body, chunks));
        out.pictures.push_back(next.bytes);
        // The next delta is measured from the picture the reader will be holding at that point, so
        // this has to come after the frame is encoded.
        shown = next;
    }
    out.file = deep_file(width, height, format.depth, records, format.magic);
    return out;
}

// Gives each test its own temporary folder, finds out whether ffmpeg can be run, and holds the two
// ways of reading a file that the tests compare: `read_pictures` through the library and
// `ffmpeg_frames` through the outside program.
class DeepFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fixture_temp_dir();
        // The shell's exit status is 0 only when ffmpeg was found and ran, so a missing program
        // turns the comparisons off instead of failing them.
        have_ffmpeg_ = std::system("ffmpeg -version >/dev/null 2>&1") == 0;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The running number gives each file of a test a new name. A failed write is recorded as a
    // test failure, but the path is still returned.
    std::string write(const FixtureBytes& file) {
        const std::string path = dir_ + "/d" + std::to_string(count_++) + ".flc";
        EXPECT_TRUE(fixture_write_file(path, file));
        return path;
    }

    // Every record's picture, and the code that ended the reading.
    std::vector<FixtureBytes> read_pictures(const std::string& path, ErrCode* last,
                                            FlicInfo* info = nullptr) {
        std::vector<FixtureBytes> pictures;
        FlicReader reader;
        *last = flic_open(path.c_str(), &reader);
        // When opening fails the list is empty, `*last` holds the code from opening, and `*info`
        // is left as the caller had it.
        if (*last != ERR_OK) return pictures;
        if (info != nullptr) *info = reader.info;
        FlicPicture* picture = nullptr;
        EXPECT_EQ(flic_picture_alloc(&reader.info, &picture), ERR_OK);
        const size_t bytes = static_cast<size_t>(reader.info.width * reader.info.height) *
                             static_cast<size_t>(flic_bytes_per_pixel(reader.info.pixel_format));
        // One picture is reused for all records, because deltas change only part of what the
        // record before left. Each state is therefore copied out before the next read. The
        // assignment in the condition leaves the code that ended the loop in `*last`.
        while ((*last = flic_read_frame(&reader, picture)) == ERR_OK)
            pictures.emplace_back(picture->canvas.pixels, picture->canvas.pixels + bytes);
        flic_picture_free(picture);
        flic_close(&reader);
        return pictures;
    }

    // ffmpeg's frames of the file in `pixel_format`, each `frame_bytes` long.
    std::vector<FixtureBytes> ffmpeg_frames(const std::string& path, const char* pixel_format,
                                            size_t frame_bytes) {
        // Going through env finds ffmpeg on the PATH. The passthrough mode keeps ffmpeg from
        // duplicating or dropping frames to hold a steady rate, so its output can be matched to
        // the records one by one.
        const ProgramRun run = run_program({"/usr/bin/env", "ffmpeg", "-v", "quiet", "-i", path, "-fps_mode",
                                            "passthrough", "-f", "rawvideo", "-pix_fmt", pixel_format, "-"},
                                           {}, dir_, 60);
        std::vector<FixtureBytes> frames;
        // Raw video has no separators, so the output is cut at multiples of `frame_bytes`. An
        // incomplete tail is dropped and shows up as a frame count that is too small.
        for (size_t at = 0; at + frame_bytes <= run.out.size(); at += frame_bytes) {
            frames.emplace_back(run.out.begin() + static_cast<std::ptrdiff_t>(at),
                                run.out.begin() + static_cast<std::ptrdiff_t>(at + frame_bytes));
        }
        return frames;
    }

    std::string dir_;
    bool have_ffmpeg_ = false;
    int count_ = 0;
};

// Every pixel chunk of the deep depths, first and later frames, at widths
// that are odd, even and beyond one packet's 127 pixels: each record gives
// the picture it was made from, and the picture ffmpeg gives.
TEST_F(DeepFiles, EveryPixelChunkAsMadeAndAsFfmpegDecodesIt) {
    struct Case {
        const char* name;
        Carry first;
        Carry later;
        bool with_passed_over;
    } cases[] = {
        {"BYTE_RUN then DELTA_FLC", Carry::BYTE_RUN, Carry::DELTA, false},
        {"DTA_BRUN then DTA_LC", Carry::DTA_BRUN, Carry::DTA_LC, false},
        {"FLI_COPY then BYTE_RUN", Carry::COPY, Carry::BYTE_RUN, false},
        {"DTA_COPY then DTA_BRUN", Carry::DTA_COPY, Carry::DTA_BRUN, false},
        {"DTA_BRUN then BLACK and a delta from black", Carry::DTA_BRUN, Carry::BLACK_THEN_DELTA, false},
        {"colour, thumbnail and byte-delta chunks are passed over", Carry::DTA_BRUN, Carry::DELTA, true},
    };
    const int32_t widths[] = {7, 130};
    for (const DeepFormat& format : DEEP_FORMATS) {
        for (int32_t width : widths) {
            for (const Case& c : cases) {
                const std::string name =
                    std::string(c.name) + ", " + format.name + ", width " + std::to_string(width);
                const Sequence sequence =
                    make_sequence(format, width, 6, c.first, c.later, c.with_passed_over);
                const std::string path = write(sequence.file);
                ErrCode last = ERR_OK;
                FlicInfo info{};
                const std::vector<FixtureBytes> ours = read_pictures(path, &last, &info);
                // The expected ending for an undamaged sequence here: all the records were read
                // and there is no ring frame after them.
                EXPECT_EQ(last, ERR_SHORT_FILE) << name;
                EXPECT_EQ(info.pixel_format, format.pixels) << name;
                // Fatal, because the loop below indexes both lists by the same `k`.
                ASSERT_EQ(ours.size(), sequence.pictures.size()) << name;
                for (size_t k = 0; k < ours.size(); ++k)
                    EXPECT_TRUE(ours[k] == sequence.pictures[k]) << name << ", record " << k + 1;
                if (!have_ffmpeg_) continue;
                const std::vector<FixtureBytes> theirs =
                    ffmpeg_frames(path, format.ffmpeg_format, sequence.pictures[0].size());
                ASSERT_EQ(theirs.size(), ours.size()) << name;
                for (size_t k = 0; k < ours.size(); ++k)
                    EXPECT_TRUE(ours[k] == theirs[k]) << name << ", record " << k + 1 << " against ffmpeg";
            }
        }
    }
    // Placed after the loops so that the comparison with the source pictures has already run. A
    // failure recorded there still makes the test fail, not skip.
    if (!have_ffmpeg_) GTEST_SKIP() << "ffmpeg is not installed: compared with the pictures made only";
}

// Takes ints so that values such as 0xFFFF can be written in the braces without a narrowing error;
// the low 16 bits are stored, low byte first.
FixtureBytes word_pixels(std::initializer_list<int> values) {
    FixtureBytes out;
    for (int v : values) le_append_u16(out, static_cast<uint32_t>(v));
    return out;
}

// Little-endian words followed by bytes.
FixtureBytes join_words(std::initializer_list<int> words, std::initializer_list<uint8_t> bytes) {
    FixtureBytes out = word_pixels(words);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// How single chunks behave on a picture filled with 0x11 bytes by the record
// before. Where ffmpeg shows the same frame, it is asked too; where it drops
// the frame as damaged, the expectation is what the reader keeps to.
TEST_F(DeepFiles, ChunkEdges) {
    struct Case {
        const char* name;
        uint16_t depth;
        int32_t width, height;
        // The only chunk of the second record; the first record has filled the picture with 0x11.
        FixtureBytes chunk;
        // The whole picture after the second record. Bytes still at 0x11 show what the chunk left
        // alone.
        FixtureBytes want;
        // When false, ffmpeg is expected to give only the first frame, while the reader still has
        // to give two.
        bool ffmpeg_shows_it;
    } cases[] = {
        {"BYTE_RUN counts bytes and fills each line by its bytes, whatever the count byte",
         16,
         4,
         2,
         chunk(FLI_BRUN, {9, 3, 0xAB, 0xFB, 1, 2, 3, 4, 5, 1, 8, 0x77}),
         {0xAB, 0xAB, 0xAB, 1, 2, 3, 4, 5, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77},
         true},
        {"DTA_BRUN counts pixels", 16, 4, 2,
         chunk(FLC_DTA_BRUN, {9, 3, 0x22, 0x33, 0xFF, 0x44, 0x55, 0, 4, 0x66, 0x77}),
         word_pixels({0x3322, 0x3322, 0x3322, 0x5544, 0x7766, 0x7766, 0x7766, 0x7766}), true},
        {"DTA_BRUN of 3-byte pixels",
         24,
         2,
         1,
         chunk(FLC_DTA_BRUN, {0, 0xFF, 1, 2, 3, 1, 4, 5, 6}),
         {1, 2, 3, 4, 5, 6},
         true},
        {"a delta run that ends at the line's end, and a skipped line", 16, 4, 2,
         chunk(FLC_DELTA, join_words({1, 0xFFFF, 1}, {2, 0xFE, 0x01, 0x02})),
         word_pixels({0x1111, 0x1111, 0x1111, 0x1111, 0x1111, 0x1111, 0x0201, 0x0201}), true},
        {"a copy larger than the picture is passed over", 16, 4, 2, chunk(FLI_COPY, FixtureBytes(18, 0x42)),
         FixtureBytes(16, 0x11), true},
        {"an odd width's copy lines are an even number of pixels apart, and a short copy zeroes the rest", 16,
         3, 3, chunk(FLI_COPY, word_pixels({1, 2, 3, 0, 4, 5, 6, 0, 7})),
         word_pixels({1, 2, 3, 4, 5, 6, 7, 0, 0}), true},
        {"a short copy of 3-byte pixels gives the bytes it holds", 24, 4, 2,
         chunk(FLC_DTA_COPY, FixtureBytes(20, 0x42)),
         [] {
             // The picture is 4 x 2 x 3 = 24 bytes and the chunk holds 20, so the last four keep
             // the 0x11 of the record before. The word-pixel case above differs: there the part
             // not supplied becomes zero.
             FixtureBytes out(24, 0x11);
             std::fill_n(out.begin(), 20, 0x42);
             return out;
         }(),
         true},
        {"a copy of word pixels short of its whole picture is passed over", 15, 4, 2,
         chunk(FLI_COPY, FixtureBytes(14, 0x42)), FixtureBytes(16, 0x11), false},
        {"the last-pixel opcode of 8-bit deltas is damage here and ends the chunk", 16, 4, 2,
         chunk(FLC_DELTA, join_words({1, 0x8005, 1}, {0, 1, 0x01, 0x02})), FixtureBytes(16, 0x11), false},
    };
    for (const Case& c : cases) {
        const int32_t bpp = c.depth == 24 ? 3 : 2;
        // One DTA_BRUN line per row: a count byte of 0, a run length equal to the width, and one
        // pixel of 0x11 bytes. For width 4 at 2 bytes that is 0, 4, 0x11, 0x11. A single run is
        // enough only while the width stays within a positive signed byte, that is up to 127.
        FixtureBytes fill;
        for (int32_t y = 0; y < c.height; ++y) {
            fixture_append(fill, {0, static_cast<uint8_t>(c.width)});
            fill.resize(fill.size() + static_cast<size_t>(bpp), 0x11);
        }
        const std::string path =
            write(deep_file(c.width, c.height, c.depth,
                            {fixture_frame({chunk(FLC_DTA_BRUN, fill)}), fixture_frame({c.chunk})}));
        ErrCode last = ERR_OK;
        const std::vector<FixtureBytes> ours = read_pictures(path, &last);
        // Two pictures are required even for the damaged chunks: the damage ends the chunk, not
        // the reading of the file.
        ASSERT_EQ(ours.size(), 2u) << c.name;
        EXPECT_EQ(ours[0], FixtureBytes(c.want.size(), 0x11)) << c.name;
        EXPECT_EQ(ours[1], c.want) << c.name;
        if (!have_ffmpeg_) continue;
        const std::vector<FixtureBytes> theirs =
            ffmpeg_frames(path, c.depth == 24 ? "bgr24" : "rgb555le", c.want.size());
        if (c.ffmpeg_shows_it) {
            ASSERT_EQ(theirs.size(), 2u) << c.name;
            EXPECT_EQ(theirs[1], c.want) << c.name << " against ffmpeg";
        } else {
            // The one remaining frame is the 0x11 fill from the first record.
            EXPECT_EQ(theirs.size(), 1u) << c.name << ": ffmpeg drops the damaged frame";
        }
    }
}

// The RGB view that the players draw through gives, line by line, the
// 8-bit RGB frames that ffmpeg makes of the same file.
TEST_F(DeepFiles, RgbViewAsFfmpegConvertsIt) {
    // Skipped at the start, unlike the chunk test, because ffmpeg's output is the only reference
    // here.
    if (!have_ffmpeg_) GTEST_SKIP() << "ffmpeg is not installed";
    for (const DeepFormat& format : DEEP_FORMATS) {
        const Sequence sequence = make_sequence(format, 33, 4, Carry::DTA_BRUN, Carry::DELTA, false, 2);
        // Every 15-bit level, the unused top bit set in half of them.
        DeepImage levels{32, 2, format.bytes_per_pixel, {}};
        for (int v = 0; v < 64; ++v) {
            const int level = v % 32;
            if (format.bytes_per_pixel == 2) {
                // The lowest and highest fields rise with the level while the middle one falls, so
                // swapped or shifted channels give different colours. For v = 1 the word is 1 <<
                // 10 | 30 << 5 | 1 | 0x8000 = 0x87C1.
                le_append_u16(levels.bytes,
                              static_cast<uint32_t>(level << 10 | (31 - level) << 5 | level | (v & 1) << 15));
            } else {
                // The three bytes cover different ranges, 0 to 252, 255 down to 192, and a
                // constant 7, so a wrong byte order cannot go unnoticed.
                fixture_append(levels.bytes, {static_cast<uint8_t>(v * 4), static_cast<uint8_t>(255 - v), 7});
            }
        }
        // The second file is one FLI_COPY of the level picture. Its width of 32 is even, so the
        // copy's lines need no padding and the bytes can be used as they are.
        for (const FixtureBytes& file :
             {sequence.file, deep_file(32, 2, format.depth, {fixture_frame({chunk(FLI_COPY, levels.bytes)})},
                                       format.magic)}) {
            const std::string path = write(file);
            FlicReader reader;
            ASSERT_EQ(flic_open(path.c_str(), &reader), ERR_OK);
            const FlicInfo info = reader.info;
            FlicPicture* picture = nullptr;
            ASSERT_EQ(flic_picture_alloc(&info, &picture), ERR_OK);
            const std::vector<FixtureBytes> theirs =
                ffmpeg_frames(path, "rgb24", static_cast<size_t>(3 * info.width * info.height));
            size_t record = 0;
            while (flic_read_frame(&reader, picture) == ERR_OK) {
                FixtureBytes ours(static_cast<size_t>(3 * info.width * info.height));
                // Each line fills 3 * width bytes with no gap between lines, the layout of
                // ffmpeg's rgb24 frames.
                for (int32_t y = 0; y < info.height; ++y)
                    flic_line_rgb(&picture->canvas, info.variant, y,
                                  &ours[static_cast<size_t>(3 * info.width * y)]);
                ASSERT_LT(record, theirs.size()) << format.name;
                EXPECT_TRUE(ours == theirs[record]) << format.name << ", record " << record + 1;
                ++record;
            }
            // Catches the reader stopping early; the assertion inside the loop catches it going on
            // longer than ffmpeg.
            EXPECT_EQ(record, theirs.size()) << format.name;
            flic_picture_free(picture);
            flic_close(&reader);
        }
    }
}

// Random chunk data of every deep chunk type onto small pictures of every
// deep format stays inside the picture.
// The shown colours of an indexed picture, through its map and through the
// map alone, agree: FLI levels widened as the DAC shows them, the top two
// bits ignored; FLC levels as they are.
TEST(ShownColours, MapAndIndexedLinesAgreeOnEveryLevel) {
    uint8_t map[FLI_COLOR_MAP_BYTES];
    uint8_t indices[256];
    for (int i = 0; i < 256; ++i) {
        indices[i] = static_cast<uint8_t>(i);
        // The sum wraps at 256, so each channel runs through all 256 byte values, shifted by 85
        // from the one before. Entry 200, channel 2 is 200 + 170 = 370, stored as 114, or 0x72,
        // which is the value one of the cases expects.
        for (int c = 0; c < 3; ++c) map[3 * i + c] = static_cast<uint8_t>(i + 85 * c);
    }
    // A single line whose pixel i has index i, so its RGB output has to equal the converted map
    // byte for byte.
    const FlicCanvas canvas{indices, 256, 1, map};
    struct Case {
        FlicVariant variant;
        int entry, channel;
        uint8_t shown;
    };
    // The FLI values fit a six-bit level v widened as v << 2 | v >> 4: 63 gives 255, 32 gives 128
    // + 2 = 0x82, and 193 keeps only 1 in its low six bits and gives 4.
    const Case cases[] = {
        {FLIC_VARIANT_FLI, 0, 0, 0x00},   {FLIC_VARIANT_FLI, 63, 0, 0xFF},  {FLIC_VARIANT_FLI, 32, 0, 0x82},
        {FLIC_VARIANT_FLI, 193, 0, 0x04},  // 0xC1: only its low six bits count
        {FLIC_VARIANT_FLC, 193, 0, 0xC1}, {FLIC_VARIANT_FLC, 200, 2, 0x72},
    };
    for (const FlicVariant variant : {FLIC_VARIANT_FLI, FLIC_VARIANT_FLC}) {
        uint8_t from_map[FLI_COLOR_MAP_BYTES];
        uint8_t from_line[FLI_COLOR_MAP_BYTES];
        flic_palette_rgb(map, variant, from_map);
        flic_line_rgb(&canvas, variant, 0, from_line);
        EXPECT_EQ(0, std::memcmp(from_map, from_line, sizeof from_map)) << "variant " << int{variant};
        for (const Case& c : cases) {
            if (c.variant != variant) continue;
            EXPECT_EQ(from_map[3 * c.entry + c.channel], c.shown) << c.entry;
        }
    }
}

// Decodes random payloads into a canvas set between two guard areas and checks that neither the
// guards nor the colour map change. What the picture itself ends up holding is not checked.
TEST(DeepDecoders, DamagedChunksStayInsideThePicture) {
    constexpr size_t GUARD_BYTES = 64;
    constexpr uint8_t GUARD = 0xA5;
    // A fixed seed makes each run produce the same payloads, so a failing round number can be
    // reproduced. Adding or moving a call to `next` changes the data of what follows.
    uint32_t seed = 777;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<uint8_t>(seed >> 16);
    };
    const uint16_t types[] = {FLC_DELTA, FLC_DTA_LC,   FLI_BRUN, FLC_DTA_BRUN,
                              FLI_COPY,  FLC_DTA_COPY, FLI_BLACK};
    // The type goes by `round % 7` and the format by `round % 3`. As 7 and 3 share no factor, all
    // 21 pairs come up in any 21 consecutive rounds.
    for (int round = 0; round < 700; ++round) {
        const FlicPixelFormat formats[] = {FLIC_PIXELS_RGB555, FLIC_PIXELS_RGB565, FLIC_PIXELS_BGR24};
        const FlicPixelFormat format = formats[round % 3];
        const int32_t width = 1 + next() % 23;
        const int32_t height = 1 + next() % 7;
        const size_t picture_bytes = static_cast<size_t>(width * height * flic_bytes_per_pixel(format));
        FixtureBytes store(picture_bytes + 2 * GUARD_BYTES, GUARD);
        FixtureBytes map(FLI_COLOR_MAP_BYTES, 0);
        const FlicCanvas canvas{store.data() + GUARD_BYTES, width, height, map.data(), format};
        FixtureBytes payload(next() % 160);
        for (uint8_t& b : payload) b = next();
        // Some packets long enough to pass the picture's end.
        if (payload.size() > 4 && round % 3 == 0) payload[2] = 0x7F;
        // The chunk and record headers state true sizes, so only the payload is nonsense and the
        // data reaches the chunk decoders.
        const FixtureBytes record = fixture_frame({fixture_chunk(types[round % 7], payload)});
        // The decoder is given the chunks without the frame header, so both the pointer and the
        // length move by `FRAME_HEADER_BYTES`, and the chunk count of 1 is passed separately.
        flic_decode_frame(&canvas, FLIC_VARIANT_FLC, 1, record.data() + FRAME_HEADER_BYTES,
                          static_cast<int32_t>(record.size()) - FRAME_HEADER_BYTES);
        for (size_t i = 0; i < GUARD_BYTES; ++i) {
            ASSERT_EQ(store[i], GUARD) << "round " << round;
            ASSERT_EQ(store[GUARD_BYTES + picture_bytes + i], GUARD) << "round " << round;
        }
        // None of the chunk types used carries colours, so the map must still be all zero.
        ASSERT_EQ(map, FixtureBytes(FLI_COLOR_MAP_BYTES, 0)) << "round " << round;
    }
}

// Damaged files: cut anywhere, or with sizes and counts set to extremes,
// they are read up to the damage and end with the reader's code for it.
TEST_F(DeepFiles, DamagedFilesEndWithAnError) {
    for (const DeepFormat& format : DEEP_FORMATS) {
        const Sequence sequence = make_sequence(format, 9, 5, Carry::BYTE_RUN, Carry::DTA_LC, true, 3);
        const FixtureBytes& whole = sequence.file;
        std::vector<FixtureBytes> damaged;
        // The shortest cut leaves the file header alone with no record; the longest still lacks at
        // least two bytes.
        for (size_t cut = FLI_HEADER_BYTES; cut < whole.size() - 1; cut += 7)
            damaged.emplace_back(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        // Steps of 5 with 4-byte writes move across the field boundaries, so sizes, counts, types
        // and pixel data are hit, sometimes only in part. Stored low byte first, 0x7FFF is a large
        // size in a 32-bit field, or 32767 followed by 0 in two 16-bit ones.
        for (size_t at = FLI_HEADER_BYTES; at + 4 <= whole.size(); at += 5) {
            for (uint32_t value : {0xFFFFFFFFu, 0x7FFFu, 0u}) {
                FixtureBytes file = whole;
                le_store_u32(&file[at], value);
                damaged.push_back(file);
            }
        }
        for (size_t k = 0; k < damaged.size(); ++k) {
            ErrCode last = ERR_OK;
            read_pictures(write(damaged[k]), &last);
            // Both codes are accepted because a change that does no harm, such as one in pixel
            // data, still ends in `ERR_SHORT_FILE` for want of a ring frame.
            EXPECT_TRUE(last == ERR_SHORT_FILE || last == ERR_DAMAGED) << format.name << ", file " << k;
        }
    }
}

}  // namespace
