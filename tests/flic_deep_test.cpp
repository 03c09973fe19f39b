// Deep-colour FLC files (depths 15, 16 and 24): files built here with every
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
#include "tests/fli_fixture.h"
#include "tests/program_run.h"

namespace {

namespace fs = std::filesystem;

struct DeepFormat {
    uint16_t depth;
    int32_t bytes_per_pixel;
    const char* ffmpeg_format;  // the pixel format ffmpeg decodes the depth to
};

const DeepFormat FORMATS[] = {{15, 2, "rgb555le"}, {16, 2, "rgb555le"}, {24, 3, "bgr24"}};

// A picture of `width` x `height` pixels of `bpp` bytes, lines one after another.
struct DeepImage {
    int32_t width;
    int32_t height;
    int32_t bpp;
    FixtureBytes bytes;
    const uint8_t* pixel(int32_t x, int32_t y) const {
        return &bytes[static_cast<size_t>((y * width + x) * bpp)];
    }
    bool same(int32_t x, int32_t y, int32_t x2, int32_t y2) const {
        return std::memcmp(pixel(x, y), pixel(x2, y2), static_cast<size_t>(bpp)) == 0;
    }
};

// Frame `k` of a test sequence: flat lines that run to the line's end, a
// noise field (literals), a band of short runs, and a square that moves with k.
DeepImage test_image(int32_t width, int32_t height, int32_t bpp, int k) {
    DeepImage image{width, height, bpp, FixtureBytes(static_cast<size_t>(width * height * bpp))};
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = &image.bytes[static_cast<size_t>((y * width + x) * bpp)];
            for (int32_t c = 0; c < bpp; ++c) {
                uint32_t v = static_cast<uint32_t>(y * 40 + 1);  // flat line, byte runs too
                if (y % 3 == 1)
                    v = (static_cast<uint32_t>(x * 7919 + y * 104729 + c * 31 + k * 13) >> 2) & 0xFF;
                if (y % 3 == 2) v = static_cast<uint32_t>(x / 3 * 17 + c);
                if (x >= k * 2 && x < k * 2 + 4 && y >= k && y < k + 3) v = 0xF0 + static_cast<uint32_t>(c);
                p[c] = static_cast<uint8_t>(v);
            }
        }
    }
    return image;
}

void append_unit(FixtureBytes& out, const uint8_t* unit, int32_t bytes) {
    out.insert(out.end(), unit, unit + bytes);
}

// BRUN lines of `units` values of `unit_bytes` bytes: runs for two or more
// equal values, literals between, at most 127 and 128 values a packet. The
// count byte of each line is 0, which the reader does not go by.
FixtureBytes brun_payload(const FixtureBytes& bytes, int32_t units, int32_t lines, int32_t unit_bytes) {
    FixtureBytes out;
    auto at = [&](int32_t x, int32_t y) { return &bytes[static_cast<size_t>((y * units + x) * unit_bytes)]; };
    auto same = [&](int32_t x, int32_t x2, int32_t y) {
        return std::memcmp(at(x, y), at(x2, y), static_cast<size_t>(unit_bytes)) == 0;
    };
    for (int32_t y = 0; y < lines; ++y) {
        out.push_back(0);
        for (int32_t x = 0; x < units;) {
            int32_t run = 1;
            while (x + run < units && run < 127 && same(x, x + run, y)) ++run;
            if (run >= 2) {
                out.push_back(static_cast<uint8_t>(run));
                append_unit(out, at(x, y), unit_bytes);
                x += run;
                continue;
            }
            int32_t n = 1;
            while (x + n < units && n < 128 && !(x + n + 1 < units && same(x + n, x + n + 1, y))) ++n;
            out.push_back(static_cast<uint8_t>(256 - n));
            for (int32_t i = 0; i < n; ++i) append_unit(out, at(x + i, y), unit_bytes);
            x += n;
        }
    }
    return out;
}

// DELTA_FLC from one picture to the next, counted in pixels: unchanged lines
// skipped, column skips of at most 255 (an empty literal carries longer
// ones), runs for three or more equal changed pixels, literals otherwise.
FixtureBytes delta_payload(const DeepImage& before, const DeepImage& after) {
    FixtureBytes out;
    le_append_u16(out, 0);
    uint32_t coded = 0;
    int32_t skipped_lines = 0;
    const int32_t w = after.width;
    auto changed = [&](int32_t x, int32_t y) {
        return std::memcmp(before.pixel(x, y), after.pixel(x, y), static_cast<size_t>(after.bpp)) != 0;
    };
    for (int32_t y = 0; y < after.height; ++y) {
        FixtureBytes packets;
        uint32_t count = 0;
        for (int32_t x = 0; x < w;) {
            int32_t skip = 0;
            while (x < w && !changed(x, y)) ++x, ++skip;
            if (x == w) break;
            for (; skip > 255; skip -= 255, ++count) fixture_append(packets, {255, 0});
            packets.push_back(static_cast<uint8_t>(skip));
            int32_t run = 1;
            while (x + run < w && run < 127 && after.same(x, y, x + run, y)) ++run;
            if (run >= 3) {
                packets.push_back(static_cast<uint8_t>(256 - run));
                append_unit(packets, after.pixel(x, y), after.bpp);
                x += run;
            } else {
                int32_t n = 1;
                while (x + n < w && n < 127 && changed(x + n, y)) ++n;
                packets.push_back(static_cast<uint8_t>(n));
                for (int32_t i = 0; i < n; ++i) append_unit(packets, after.pixel(x + i, y), after.bpp);
                x += n;
            }
            ++count;
        }
        if (count == 0) {
            ++skipped_lines;
            continue;
        }
        if (skipped_lines > 0) le_append_u16(out, static_cast<uint32_t>(0x10000 - skipped_lines));
        skipped_lines = 0;
        le_append_u16(out, count);
        fixture_append(out, packets);
        ++coded;
    }
    le_store_u16(out.data(), coded);
    return out;
}

// FLI_COPY as these files hold it: each line in the room of an even number
// of pixels.
FixtureBytes copy_payload(const DeepImage& image) {
    FixtureBytes out;
    const size_t line = static_cast<size_t>(image.width * image.bpp);
    for (int32_t y = 0; y < image.height; ++y) {
        const auto from = image.bytes.begin() + static_cast<std::ptrdiff_t>(y * line);
        out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(line));
        if (image.width % 2 != 0) out.resize(out.size() + static_cast<size_t>(image.bpp), 0);
    }
    return out;
}

FixtureBytes deep_file(int32_t width, int32_t height, uint16_t depth,
                       const std::vector<FixtureBytes>& records) {
    FixtureBytes body;
    for (const FixtureBytes& record : records) fixture_append(body, record);
    FixtureBytes out = fixture_file_header(
        static_cast<uint16_t>(records.size()), 0, static_cast<uint32_t>(FLI_HEADER_BYTES + body.size()),
        static_cast<uint16_t>(width), static_cast<uint16_t>(height), FLC_FILE_MAGIC);
    le_store_u16(&out[offsetof(FlcHeader, depth)], depth);
    le_store_u32(&out[offsetof(FlcHeader, speed_ms)], 40);
    fixture_append(out, body);
    return out;
}

FixtureBytes chunk(uint16_t type, const FixtureBytes& payload) {
    return fixture_chunk(type, payload, true);
}

// How a frame carries its picture.
enum class Carry { BYTE_RUN, DTA_BRUN, COPY, DTA_COPY, DELTA, DTA_LC, BLACK_THEN_DELTA };

FixtureBytes pixel_chunks(Carry carry, const DeepImage& before, const DeepImage& after, int* chunks) {
    *chunks = 1;
    switch (carry) {
        case Carry::BYTE_RUN:
            return chunk(FLI_BRUN, brun_payload(after.bytes, after.width * after.bpp, after.height, 1));
        case Carry::DTA_BRUN:
            return chunk(FLC_DTA_BRUN, brun_payload(after.bytes, after.width, after.height, after.bpp));
        case Carry::COPY:
            return chunk(FLI_COPY, copy_payload(after));
        case Carry::DTA_COPY:
            return chunk(FLC_DTA_COPY, copy_payload(after));
        case Carry::DELTA:
            return chunk(FLC_DELTA, delta_payload(before, after));
        case Carry::DTA_LC:
            return chunk(FLC_DTA_LC, delta_payload(before, after));
        case Carry::BLACK_THEN_DELTA: {
            *chunks = 2;
            DeepImage black = after;
            std::fill(black.bytes.begin(), black.bytes.end(), 0);
            FixtureBytes out = chunk(FLI_BLACK, {});
            fixture_append(out, chunk(FLC_DELTA, delta_payload(black, after)));
            return out;
        }
    }
    return {};
}

// Chunks that mean something in 8-bit files and nothing here: both colour
// chunks, a thumbnail, and a byte-oriented delta that would change line 0.
FixtureBytes passed_over_chunks() {
    FixtureBytes out = chunk(FLC_COLOR_256, {1, 0, 0, 2, 10, 20, 30, 40, 50, 60});
    fixture_append(out, chunk(FLI_COLOR, {1, 0, 0, 1, 10, 20, 30}));
    fixture_append(out, chunk(FLC_PSTAMP, FixtureBytes(20, 0x77)));
    fixture_append(out, chunk(FLI_LC, {0, 0, 1, 0, 1, 0, 0xFD, 0x55}));
    return out;
}

FixtureBytes frame_of(const FixtureBytes& chunk_bytes, int chunks) {
    FixtureBytes out = fixture_frame_header(static_cast<uint32_t>(FRAME_HEADER_BYTES + chunk_bytes.size()),
                                            static_cast<uint16_t>(chunks));
    fixture_append(out, chunk_bytes);
    return out;
}

struct Sequence {
    FixtureBytes file;
    std::vector<FixtureBytes> pictures;  // what each record leaves
};

Sequence make_sequence(const DeepFormat& format, int32_t width, int32_t height, Carry first, Carry later,
                       bool with_passed_over, int frames = 4) {
    Sequence out;
    std::vector<FixtureBytes> records;
    DeepImage shown{width, height, format.bytes_per_pixel,
                    FixtureBytes(static_cast<size_t>(width * height * format.bytes_per_pixel), 0)};
    for (int k = 0; k < frames; ++k) {
        const DeepImage next = test_image(width, height, format.bytes_per_pixel, k);
        int chunks = 0;
        FixtureBytes body = pixel_chunks(k == 0 ? first : later, shown, next, &chunks);
        if (with_passed_over) {
            fixture_append(body, passed_over_chunks());
            chunks += 4;
        }
        records.push_back(frame_of(body, chunks));
        out.pictures.push_back(next.bytes);
        shown = next;
    }
    out.file = deep_file(width, height, format.depth, records);
    return out;
}

class DeepFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fixture_temp_dir();
        have_ffmpeg_ = std::system("ffmpeg -version >/dev/null 2>&1") == 0;
    }
    void TearDown() override { fs::remove_all(dir_); }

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
        if (*last != ERR_OK) return pictures;
        if (info != nullptr) *info = reader.info;
        FlicPicture* picture = nullptr;
        EXPECT_EQ(flic_picture_alloc(&reader.info, &picture), ERR_OK);
        const size_t bytes = static_cast<size_t>(reader.info.width * reader.info.height) *
                             static_cast<size_t>(flic_bytes_per_pixel(reader.info.pixel_format));
        while ((*last = flic_read_frame(&reader, picture)) == ERR_OK)
            pictures.emplace_back(picture->canvas.pixels, picture->canvas.pixels + bytes);
        flic_picture_free(picture);
        flic_close(&reader);
        return pictures;
    }

    // ffmpeg's frames of the file in `pixel_format`, each `frame_bytes` long.
    std::vector<FixtureBytes> ffmpeg_frames(const std::string& path, const char* pixel_format,
                                            size_t frame_bytes) {
        const ProgramRun run = run_program({"/usr/bin/env", "ffmpeg", "-v", "quiet", "-i", path, "-fps_mode",
                                            "passthrough", "-f", "rawvideo", "-pix_fmt", pixel_format, "-"},
                                           {}, dir_, 60);
        std::vector<FixtureBytes> frames;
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
    for (const DeepFormat& format : FORMATS) {
        for (int32_t width : widths) {
            for (const Case& c : cases) {
                const std::string name = std::string(c.name) + ", depth " + std::to_string(format.depth) +
                                         ", width " + std::to_string(width);
                const Sequence sequence =
                    make_sequence(format, width, 6, c.first, c.later, c.with_passed_over);
                const std::string path = write(sequence.file);
                ErrCode last = ERR_OK;
                FlicInfo info{};
                const std::vector<FixtureBytes> ours = read_pictures(path, &last, &info);
                EXPECT_EQ(last, ERR_SHORT_FILE) << name;
                EXPECT_EQ(info.pixel_format, format.depth == 24 ? FLIC_PIXELS_BGR24 : FLIC_PIXELS_RGB555)
                    << name;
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
    if (!have_ffmpeg_) GTEST_SKIP() << "ffmpeg is not installed: compared with the pictures made only";
}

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

// How single chunks behave on a 16-bit picture of 4 x 2 (or 3 x 3 for the
// odd-width copy) filled with 0x1111 by the record before. Where ffmpeg
// shows the same frame, it is asked too; where it drops the frame as
// damaged, the expectation is what the reader keeps to.
TEST_F(DeepFiles, ChunkEdgesOnWordPixels) {
    struct Case {
        const char* name;
        int32_t width, height;
        FixtureBytes chunk;
        FixtureBytes want;
        bool ffmpeg_shows_it;
    } cases[] = {
        {"BYTE_RUN counts bytes and fills each line by its bytes, whatever the count byte",
         4,
         2,
         chunk(FLI_BRUN, {9, 3, 0xAB, 0xFB, 1, 2, 3, 4, 5, 1, 8, 0x77}),
         {0xAB, 0xAB, 0xAB, 1, 2, 3, 4, 5, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77},
         true},
        {"DTA_BRUN counts pixels", 4, 2,
         chunk(FLC_DTA_BRUN, {9, 3, 0x22, 0x33, 0xFF, 0x44, 0x55, 0, 4, 0x66, 0x77}),
         word_pixels({0x3322, 0x3322, 0x3322, 0x5544, 0x7766, 0x7766, 0x7766, 0x7766}), true},
        {"a delta run that ends at the line's end, and a skipped line", 4, 2,
         chunk(FLC_DELTA, join_words({1, 0xFFFF, 1}, {2, 0xFE, 0x01, 0x02})),
         word_pixels({0x1111, 0x1111, 0x1111, 0x1111, 0x1111, 0x1111, 0x0201, 0x0201}), true},
        {"a copy larger than the picture is passed over", 4, 2, chunk(FLI_COPY, FixtureBytes(18, 0x42)),
         word_pixels({0x1111, 0x1111, 0x1111, 0x1111, 0x1111, 0x1111, 0x1111, 0x1111}), true},
        {"an odd width's copy lines are an even number of pixels apart, and a short copy zeroes the rest", 3,
         3, chunk(FLI_COPY, word_pixels({1, 2, 3, 0, 4, 5, 6, 0, 7})),
         word_pixels({1, 2, 3, 4, 5, 6, 7, 0, 0}), true},
        {"a copy short of its whole picture is passed over", 4, 2, chunk(FLI_COPY, FixtureBytes(14, 0x42)),
         word_pixels({0x1111, 0x1111, 0x1111, 0x1111, 0x1111, 0x1111, 0x1111, 0x1111}), false},
        {"the last-pixel opcode of 8-bit deltas is damage here and ends the chunk", 4, 2,
         chunk(FLC_DELTA, join_words({1, 0x8005, 1}, {0, 1, 0x01, 0x02})),
         word_pixels({0x1111, 0x1111, 0x1111, 0x1111, 0x1111, 0x1111, 0x1111, 0x1111}), false},
    };
    for (const Case& c : cases) {
        const int32_t n = c.width * c.height;
        FixtureBytes fill;
        for (int32_t y = 0; y < c.height; ++y)
            fixture_append(fill, {0, static_cast<uint8_t>(c.width), 0x11, 0x11});
        const std::string path = write(deep_file(
            c.width, c.height, 16, {fixture_frame({chunk(FLC_DTA_BRUN, fill)}), fixture_frame({c.chunk})}));
        ErrCode last = ERR_OK;
        const std::vector<FixtureBytes> ours = read_pictures(path, &last);
        ASSERT_EQ(ours.size(), 2u) << c.name;
        EXPECT_EQ(ours[1], c.want) << c.name;
        if (!have_ffmpeg_) continue;
        const std::vector<FixtureBytes> theirs = ffmpeg_frames(path, "rgb555le", static_cast<size_t>(2 * n));
        if (c.ffmpeg_shows_it) {
            ASSERT_EQ(theirs.size(), 2u) << c.name;
            EXPECT_EQ(theirs[1], c.want) << c.name << " against ffmpeg";
        } else {
            EXPECT_EQ(theirs.size(), 1u) << c.name << ": ffmpeg drops the damaged frame";
        }
    }
}

}  // namespace
