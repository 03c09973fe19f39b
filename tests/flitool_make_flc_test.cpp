// SPDX-License-Identifier: MIT
// flitool make OUT.flc end to end: the program run on image files, what it
// wrote decoded by ffmpeg and compared with the pictures it was given.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numeric>

#include "tests/built_programs.h"
#include "tests/fli_fixture.h"
#include "tests/media_fixture.h"
#include "tools/media/gif_io.h"

namespace {

namespace fs = std::filesystem;

// 8-bit levels, most of which no 6-bit level expands to; entry 0 is black
// for the borders of fitted pictures.
Bytes flc_palette() {
    Bytes palette(768);
    // Starting at byte 3 leaves entry 0 black, and setting the lowest bit keeps every other byte
    // above zero, so no second entry is black. Byte 3 gives 3 x 37 + 1 = 112, which becomes 113.
    for (size_t i = 3; i < 768; ++i) palette[i] = static_cast<uint8_t>((i * 37 + i / 3) % 256 | 1);
    return palette;
}

// Frames that call on each way of coding a change: a first picture, a
// moving block and a new last column, no change at all, noise over the
// whole picture, one changed pixel in the last column of the last line (on
// odd widths the line's lone last pixel), and a thin band.
Bytes scene_pixels(int width, int height, int frame) {
    Bytes pixels(static_cast<size_t>(width) * height);
    const auto at = [&](int x, int y) -> uint8_t& { return pixels[static_cast<size_t>(y) * width + x]; };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The top third has one value along each line, which suits run coding, and the rest
            // changes from pixel to pixel. Each formula starts at 1, so index 0 is left free for
            // borders.
            at(x, y) = static_cast<uint8_t>(y < height / 3 ? 1 + y % 64 : 1 + (x * 7 + y * 13) % 250);
            // The noise does not depend on the frame number, so frames 3, 4 and 5 differ only by
            // the small edits made further down.
            if (frame >= 3) at(x, y) = static_cast<uint8_t>(1 + (x * 31 + y * 17 + x * y) % 255);
        }
    }
    // Frames 1 and 2 get the same edits and come out identical, which gives the case of a frame
    // without changes. With a height of 1 the block has no lines and only the last column changes.
    if (frame == 1 || frame == 2) {
        for (int y = height / 2; y < height / 2 + height / 5; ++y)
            for (int x = width / 8; x < width / 8 + width / 5; ++x) at(x, y) = 255;
        for (int y = 0; y < height; ++y) at(width - 1, y) = static_cast<uint8_t>(100 + y % 50);
    }
    // The edit is made for frame 5 as well, so that from 4 to 5 only the band changes and this
    // pixel stays as it was.
    if (frame >= 4) at(width - 1, height - 1) = 254;
    if (frame == 5)
        for (int x = 0; x < width; ++x) at(x, height / 2) = 200;
    return pixels;
}

Bytes indexed_rgb(const Bytes& indices, const Bytes& palette) {
    Bytes rgb(indices.size() * 3);
    // The palette must have all 768 bytes, as index 255 reads bytes 765 to 767.
    for (size_t i = 0; i < indices.size(); ++i) std::copy_n(&palette[3 * size_t{indices[i]}], 3, &rgb[3 * i]);
    return rgb;
}

// The fields are filled by position in read_flc_header(), so their order here and the order of the
// values there must change together.
struct FlcHeaderFields {
    uint32_t size, speed_ms, frame1_offset, frame2_offset;
    int magic, frames, width, height, depth, flags, aspect_dx, aspect_dy;
};

FlcHeaderFields read_flc_header(const std::string& path) {
    const Bytes bytes = file_bytes(path);
    EXPECT_GE(bytes.size(), 128u) << path;
    // The expectation above does not stop the function, so this return keeps the reads below
    // inside the buffer. The zeros it gives back then fail the caller's header checks too.
    if (bytes.size() < 128) return {};
    const auto u16 = [&](size_t at) { return bytes[at] | (bytes[at + 1] << 8); };
    // The upper half is made unsigned before the shift; as an int, a half of 0x8000 or more would
    // be shifted into the sign bit.
    const auto u32 = [&](size_t at) { return uint32_t(u16(at)) | (uint32_t(u16(at + 2)) << 16); };
    return {u32(0), u32(16), u32(80), u32(84), u16(4),  u16(6),
            u16(8), u16(10), u16(12), u16(14), u16(38), u16(40)};
}

// ffprobe's frame rate of the file's video stream, such as "25/1".
std::string ffprobe_frame_rate(const std::string& path) {
    // The path stands between single quotes for the shell, so it may hold spaces but no single
    // quote.
    const std::string command =
        "ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 '" + path + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    // An empty string stands for any failure to get a rate. No case expects an empty rate, so the
    // caller's comparison then fails.
    if (pipe == nullptr) return "";
    char line[64] = {};
    const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    std::string rate = got ? line : "";
    while (!rate.empty() && (rate.back() == '\n' || rate.back() == '\r')) rate.pop_back();
    return rate;
}

// Every frame ffmpeg decodes equals the picture given for it, and one more
// frame, the ring frame, shows the first again.
void expect_ffmpeg_shows(const std::string& flc, int width, int height, const std::vector<Bytes>& expected) {
    const std::vector<Bytes> decoded = ffmpeg_rgb_frames(flc, width, height);
    // Fatal, because the loop and back() below rely on the count. It ends this helper only; the
    // calling test goes on. The expected list must hold at least one picture, since front() is
    // read.
    ASSERT_EQ(decoded.size(), expected.size() + 1);
    for (size_t f = 0; f < expected.size(); ++f) EXPECT_TRUE(decoded[f] == expected[f]) << "frame " << f + 1;
    EXPECT_TRUE(decoded.back() == expected.front()) << "the ring frame";
}

void expect_header_of(const std::string& flc, int width, int height, int frames, uint32_t speed_ms) {
    const FlcHeaderFields header = read_flc_header(flc);
    EXPECT_EQ(header.magic, 0xAF12);
    EXPECT_EQ(header.width, width);
    EXPECT_EQ(header.height, height);
    EXPECT_EQ(header.depth, 8);
    EXPECT_EQ(header.frames, frames);
    EXPECT_EQ(header.speed_ms, speed_ms);
    // The size field is compared with the real length, so a header left with a provisional size
    // would be noticed.
    EXPECT_EQ(header.size, fs::file_size(flc));
    EXPECT_EQ(header.flags, 3);
    EXPECT_EQ(header.aspect_dx, header.aspect_dy);  // square pixels
    EXPECT_EQ(header.frame1_offset, 128u);
    // Frame 2 (or the ring frame) follows the first frame's record.
    const Bytes bytes = file_bytes(flc);
    // The first record's size takes bytes 128 to 131 and its magic bytes 132 and 133, so 134 bytes
    // must be there before they are read.
    ASSERT_GE(bytes.size(), 134u);
    EXPECT_EQ(bytes[132] | (bytes[133] << 8), 0xF1FA);
    const uint32_t first_record =
        bytes[128] | (bytes[129] << 8) | (bytes[130] << 16) | (uint32_t(bytes[131]) << 24);
    // With one frame the second offset points at the ring frame, so the same sum holds for every
    // frame count.
    EXPECT_EQ(header.frame2_offset, 128 + first_record);
}

// A failing run must give the expected status, name the problem and print exactly one line, so
// extra diagnostics fail the check as well.
void expect_fails_cleanly(const ProgramRun& run, int status, const std::string& text) {
    EXPECT_EQ(run.exit_status, status) << run.err;
    EXPECT_NE(run.err.find(text), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

TEST(FlitoolMakeFlc, IndexedPicturesOfAnySizeComeBackExactlyThroughFfmpeg) {
    const std::string dir = fixture_temp_dir();
    const Bytes palette = flc_palette();
    // The speed is a whole number of milliseconds and the rate ffprobe shows follows from it: 12.5
    // frames a second is 80 ms, or 25/2, while 30 is 33.3 ms, stored as 33 and shown as 1000/33.
    // Without an option it is 70 ms, or 100/7.
    const struct {
        const char* name;
        int width, height, frames;
        std::vector<std::string> options;
        uint32_t speed_ms;
        const char* frame_rate;
    } cases[] = {
        {"odd width", 97, 61, 6, {"--delay-ms", "40"}, 40, "25/1"},
        {"640 x 480", 640, 480, 6, {"--fps", "12.5"}, 80, "25/2"},
        {"one frame, default speed", 320, 200, 1, {}, 70, "100/7"},
        {"one line", 33, 1, 4, {"--fps", "30"}, 33, "1000/33"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir + "/out.flc";
        std::vector<std::string> args{"make"};
        // Options go before the output name, and the pictures are added after it in frame order.
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(out);
        std::vector<Bytes> expected;
        for (int f = 0; f < c.frames; ++f) {
            const Bytes pixels = scene_pixels(c.width, c.height, f);
            args.push_back(dir + "/f" + std::to_string(f) + ".png");
            write_indexed_png(args.back(), c.width, c.height, pixels, palette);
            expected.push_back(indexed_rgb(pixels, palette));
        }
        const ProgramRun run = run_flitool(args);
        ASSERT_EQ(run.exit_status, 0) << run.err;
        EXPECT_NE(run.out.find(out + ": " + std::to_string(c.frames) + " frames"), std::string::npos)
            << run.out;
        expect_header_of(out, c.width, c.height, c.frames, c.speed_ms);
        expect_ffmpeg_shows(out, c.width, c.height, expected);
        EXPECT_EQ(ffprobe_frame_rate(out), c.frame_rate);
        fs::remove(out);
        for (int f = 0; f < c.frames; ++f) fs::remove(dir + "/f" + std::to_string(f) + ".png");
        // The output and the inputs were removed just above, so anything still here was left
        // behind by the program.
        EXPECT_TRUE(directory_entries(dir).empty());  // no temporary file left
    }
}

TEST(FlitoolMakeFlc, TrueColourPicturesKeepTheirEightBitLevels) {
    const std::string dir = fixture_temp_dir();
    constexpr int W = 161, H = 99;
    // 200 colours over both frames, nearly all of them between 6-bit levels.
    std::vector<Bytes> frames;
    std::vector<std::string> args{"make", dir + "/few.flc"};
    for (int f = 0; f < 2; ++f) {
        Bytes rgb(W * H * 3);
        for (int i = 0; i < W * H; ++i) {
            // Blocks of 9 x 11 pixels give 18 columns and 9 rows, so frame 0 uses colours 0 to
            // 161. The shift by 50 gives frame 1 colours 50 to 199 and 0 to 11, and together they
            // use all 200.
            const int k = ((i % W) / 9 + (i / W) / 11 * 18 + f * 50) % 200;
            // The third channel, 255 - k, differs for every k, so no two of the 200 colours can be
            // the same.
            rgb[3 * i] = static_cast<uint8_t>(k * 53 % 256), rgb[3 * i + 1] = static_cast<uint8_t>(k * 5 + 1),
                    rgb[3 * i + 2] = static_cast<uint8_t>(255 - k);
        }
        frames.push_back(rgb);
        args.push_back(dir + "/t" + std::to_string(f) + ".png");
        write_rgb_png(args.back(), W, H, rgb);
    }
    const ProgramRun run = run_flitool(args);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    // 200 colours fit in one palette of 256, so the match has to be exact.
    expect_ffmpeg_shows(dir + "/few.flc", W, H, frames);

    // Thousands of colours: one quantized palette for both frames, close to them.
    Bytes photo(W * H * 3);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            uint8_t* p = &photo[(static_cast<size_t>(y) * W + x) * 3];
            // Dividing by the last coordinate makes each ramp run from 0 to exactly 255.
            p[0] = static_cast<uint8_t>(x * 255 / (W - 1)), p[1] = static_cast<uint8_t>(y * 255 / (H - 1));
            p[2] = static_cast<uint8_t>((x + y) * 255 / (W + H - 2));
        }
    }
    write_rgb_png(dir + "/photo.png", W, H, photo);
    ASSERT_EQ(run_flitool({"make", dir + "/photo.flc", dir + "/photo.png", dir + "/t0.png"}).exit_status, 0);
    const std::vector<Bytes> decoded = ffmpeg_rgb_frames(dir + "/photo.flc", W, H);
    // Two pictures and the ring frame. The loop below reads decoded[0] and decoded[1], so a wrong
    // count must stop the test.
    ASSERT_EQ(decoded.size(), 3u);
    std::array<bool, 256> levels_seen{};
    for (const auto& [shown, source] : {std::pair{&decoded[0], &photo}, std::pair{&decoded[1], &frames[0]}}) {
        double error = 0;
        for (size_t i = 0; i < shown->size(); ++i) {
            error += std::abs(int((*shown)[i]) - int((*source)[i]));
            levels_seen[(*shown)[i]] = true;
        }
        // The mean difference per channel byte, on the 0 to 255 scale. The limit holds for the
        // 200-colour picture too, as it now shares its palette with the photo.
        EXPECT_LT(error / static_cast<double>(shown->size()), 6.0)
            << (shown == &decoded[0] ? "photo" : "few");
    }
    // Levels between those a 6-bit palette can hold are kept.
    int between = 0;
    // The expression rebuilds a level from its upper six bits: 130 gives 128 | 2 = 130 and is not
    // counted, while 129 also gives 130 and is.
    for (int v = 0; v < 256; ++v) between += levels_seen[v] && v != (((v >> 2) << 2) | (v >> 6));
    EXPECT_GT(between, 0) << between;
}

// Pictures are written as they are read while they share one palette; one
// with another palette makes the file start again from a palette made for
// them all, wherever it comes, and the file begun first leaves no trace.
TEST(FlitoolMakeFlc, APaletteThatChangesLateStillGivesEveryPictureItsColours) {
    constexpr int W = 64, H = 40, FRAMES = 4;
    Bytes other = flc_palette();
    // Entry 0 stays black in both palettes. The other bytes land between 128 and 255, so the same
    // index means another colour in each.
    for (size_t i = 3; i < other.size(); ++i) other[i] = static_cast<uint8_t>(255 - other[i] / 2);
    // The change comes once at picture 2 and once at the last picture, when all the others have
    // been read under the first palette.
    for (const int odd : {2, FRAMES}) {
        SCOPED_TRACE("other palette at picture " + std::to_string(odd));
        // A new directory for each round keeps the count of entries at the end to this round's
        // files.
        const std::string dir = fixture_temp_dir();
        std::vector<std::string> args{"make", dir + "/out.flc"};
        std::vector<Bytes> expected;
        for (int f = 1; f <= FRAMES; ++f) {
            // Few entries, so that the palette made for all holds every colour.
            Bytes pixels = scene_pixels(W, H, f - 1);
            // Indices are held to 1 to 40, so the two palettes bring in at most 80 colours, well
            // within 256 entries.
            for (uint8_t& p : pixels) p = static_cast<uint8_t>(1 + p % 40);
            // The conditional yields a temporary, a copy when `other` is chosen, and binding it to
            // a const reference keeps it alive to the end of the loop body.
            const Bytes& palette = f == odd ? other : flc_palette();
            args.push_back(dir + "/f" + std::to_string(f) + ".png");
            write_indexed_png(args.back(), W, H, pixels, palette);
            expected.push_back(indexed_rgb(pixels, palette));
        }
        const ProgramRun run = run_flitool(args);
        ASSERT_EQ(run.exit_status, 0) << run.err;
        expect_ffmpeg_shows(dir + "/out.flc", W, H, expected);
        expect_header_of(dir + "/out.flc", W, H, FRAMES, 70);
        // Four inputs and the output make 5 entries; a leftover from the file begun first would
        // make 6.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), FRAMES + 1);
    }
}

TEST(FlitoolMakeFlc, AnimatedGifKeepsItsPicturesAndTheirDelays) {
    const std::string dir = fixture_temp_dir();
    constexpr int W = 75, H = 41;
    const Bytes table = flc_palette();
    const struct {
        const char* name;
        // GIF counts delays in hundredths of a second, so 20 here is 200 ms in speed_ms.
        std::vector<int> delays_cs;
        std::vector<std::string> options;
        uint32_t speed_ms;
        // Where delays are kept, the speed is their greatest common divisor and each picture is
        // repeated to fill its own: 50, 100, 100 and 200 ms give 50 ms and 1, 2, 2, 4.
        std::vector<int> repeats;  // records each picture takes
        std::string note;          // part of the note on varying delays, "" for none
    } cases[] = {
        {"even 0.2 s", {20, 20, 20}, {}, 200, {1, 1, 1}, ""},
        {"50 to 200 ms",
         {5, 10, 10, 20},
         {},
         50,
         {1, 2, 2, 4},
         "frame delays of 50 to 200 ms kept at 50 ms a frame by showing pictures for 1 to 4 frames"},
        // Browsers show delays below 0.02 s as 0.1 s.
        {"no delay", {0, 1, 10}, {}, 100, {1, 1, 1}, ""},
        {"200 and 300 ms", {30, 20, 30, 20}, {}, 100, {3, 2, 3, 2}, "delays of 200 to 300 ms kept at 100 ms"},
        // 2 + 65,535 records of 10 ms are more than a file holds: the first of the most common delays.
        {"too many records",
         {2, 65535},
         {},
         20,
         {1, 1},
         "frame delays of 20 to 655350 ms all shown for 20 ms, the most common, as keeping them takes more "
         "than 65535 frames"},
        {"--delay-ms given", {5, 10, 20}, {"--delay-ms", "45"}, 45, {1, 1, 1}, ""},
        {"--fps given", {5, 10, 20}, {"--fps", "30"}, 33, {1, 1, 1}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<GifImageSpec> images;
        Bytes patch(20 * 10);
        for (size_t i = 0; i < patch.size(); ++i)
            patch[i] = static_cast<uint8_t>(i % 4 == 0 ? 9 : 40 + i % 30);
        for (size_t f = 0; f < c.delays_cs.size(); ++f) {
            // A full first picture, then patches (9 is transparent) in the last column.
            images.push_back(f == 0 ? gif_image(0, 0, W, H, scene_pixels(W, H, 0))
                                    : gif_image(W - 20, static_cast<int>(f * 3), 20, 10, patch, 1, 9));
            images.back().delay_cs = c.delays_cs[f];
        }
        const std::string gif = dir + "/timed.gif", out = dir + "/timed.flc";
        write_gif_file(gif, W, H, table, 0, images);
        std::vector<std::string> args{"make"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {out, gif});
        const ProgramRun run = run_flitool(args);
        ASSERT_EQ(run.exit_status, 0) << run.err;
        if (c.note.empty()) {
            EXPECT_EQ(run.out.find("frame delays"), std::string::npos) << run.out;
        } else {
            EXPECT_NE(run.out.find(c.note), std::string::npos) << run.out;
        }
        // The header counts the repeated records and not the pictures: 1 + 2 + 2 + 4 = 9 frames
        // for four pictures.
        expect_header_of(out, W, H, std::accumulate(c.repeats.begin(), c.repeats.end(), 0), c.speed_ms);
        std::vector<Bytes> expected;
        std::string error;
        size_t picture = 0;
        // The expected pictures are the ones gif_read_frames() hands out, so the comparison covers
        // the repeats and the FLC coding and not the reading of the GIF itself.
        ASSERT_TRUE(gif_read_frames(
            gif,
            [&](const Picture& p) {
                // at() throws if the reader delivers more pictures than the case has repeats,
                // where [] would read past the end.
                expected.insert(expected.end(), static_cast<size_t>(c.repeats.at(picture++)), p.rgb);
                return true;
            },
            &error))
            << error;
        expect_ffmpeg_shows(out, W, H, expected);
    }
}

// Output pixels take the nearest source pixel inside the fitted area, whose
// size is a whole multiple of the source's here, and the `border` entry
// outside it.
Bytes fitted_rgb(const Bytes& source, int source_width, int source_height, int width, int height, int left,
                 int top, int scale, const Bytes& palette, uint8_t border = 0) {
    Bytes indices(static_cast<size_t>(width) * height, border);
    // An area too wide or too tall would write outside the frame. The empty picture returned
    // cannot equal a decoded frame, so the caller's comparison fails as well.
    if (left + source_width * scale > width || top + source_height * scale > height) {
        ADD_FAILURE() << "the fitted area leaves the frame";
        return {};
    }
    for (int y = top; y < top + source_height * scale; ++y) {
        for (int x = left; x < left + source_width * scale; ++x) {
            // Whole-number division repeats each source pixel `scale` times both ways: with left
            // 15 and scale 3, columns 15, 16 and 17 take source column 0, and column 18 takes 1.
            indices[static_cast<size_t>(y) * width + x] =
                source[static_cast<size_t>((y - top) / scale) * source_width + (x - left) / scale];
        }
    }
    return indexed_rgb(indices, palette);
}

TEST(FlitoolMakeFlc, FitScalesWithSquarePixelsAndCentresOnBlack) {
    const std::string dir = fixture_temp_dir();
    const Bytes palette = flc_palette();
    const Bytes small = scene_pixels(50, 30, 1), square = scene_pixels(40, 40, 3);
    write_indexed_png(dir + "/small.png", 50, 30, small, palette);
    write_indexed_png(dir + "/square.png", 40, 40, square, palette);
    write_indexed_png(dir + "/twice.png", 100, 60, scene_pixels(100, 60, 5), palette);
    // Entry 0 is nearly black, and would pass for black in 6-bit levels; entry 7 is black.
    Bytes near_black = palette;
    // All three levels are below 4, so dropping the two lowest bits would turn them into zero.
    near_black[0] = 2, near_black[1] = 1, near_black[2] = 3;
    // Entry 7 is at bytes 21 to 23. It is the border index the expected picture of this case is
    // built with.
    std::fill_n(&near_black[21], 3, uint8_t{0});
    write_indexed_png(dir + "/near.png", 40, 40, square, near_black);
    // The scale is the largest that fits both sides, and what is left over is split evenly. A 40 x
    // 40 picture in 150 x 120 grows 3 times to 120 x 120, leaving 15 columns on each side; 50 x 30
    // grows to 150 x 90, leaving 15 lines above and below.
    const struct {
        const char* name;
        std::vector<std::string> args;
        int width, height;
        std::vector<Bytes> expected;
    } cases[] = {
        {"--size, covering the frame",
         {"--size", "150x90", "--fit", "small.png"},
         150,
         90,
         {fitted_rgb(small, 50, 30, 150, 90, 0, 0, 3, palette)}},
        {"--size, bars at the sides and above and below",
         {"--size", "150x120", "--fit", "square.png", "small.png"},
         150,
         120,
         {fitted_rgb(square, 40, 40, 150, 120, 15, 0, 3, palette),
          fitted_rgb(small, 50, 30, 150, 120, 0, 15, 3, palette)}},
        {"the border is black in 8-bit levels",
         {"--size", "120x40", "--fit", "near.png"},
         120,
         40,
         {fitted_rgb(square, 40, 40, 120, 40, 40, 0, 1, near_black, 7)}},
        {"the first picture's size",
         {"--fit", "twice.png", "small.png"},
         100,
         60,
         {indexed_rgb(scene_pixels(100, 60, 5), palette),
          fitted_rgb(small, 50, 30, 100, 60, 0, 0, 2, palette)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"make", dir + "/fit.flc"};
        // Only picture names get the directory in front; options and their values are passed as
        // they stand.
        for (const std::string& arg : c.args) args.push_back(arg.ends_with(".png") ? dir + "/" + arg : arg);
        const ProgramRun run = run_flitool(args);
        ASSERT_EQ(run.exit_status, 0) << run.err;
        expect_header_of(dir + "/fit.flc", c.width, c.height, static_cast<int>(c.expected.size()), 70);
        expect_ffmpeg_shows(dir + "/fit.flc", c.width, c.height, c.expected);
    }
}

TEST(FlitoolMakeFlc, RefusalsNameTheProblemAndLeaveEveryFileAlone) {
    const std::string dir = fixture_temp_dir();
    const Bytes palette = flc_palette();
    write_indexed_png(dir + "/a.png", 97, 61, scene_pixels(97, 61, 0), palette);
    write_indexed_png(dir + "/b.png", 96, 61, scene_pixels(96, 61, 0), palette);
    write_rgb_png(dir + "/huge.png", 4100, 4, Bytes(4100 * 4 * 3, 7));
    ASSERT_TRUE(fixture_write_file(dir + "/notes.flc", Bytes{'n', 'o', 't', 'e', 's'}));
    // The link gives the input file a second name, so comparing path names would not show that
    // output and input are one file. The case using it expects a refusal even with --force.
    fs::create_hard_link(dir + "/a.png", dir + "/same.flc");
    const std::string out = dir + "/out.flc", a = dir + "/a.png";
    // An animation made before, which no failed run may touch.
    ASSERT_EQ(run_flitool({"make", out, a}).exit_status, 0);
    // Contents and the list of names are taken once, before any failing run, and compared after
    // each one, so damage is pinned to the case that did it.
    const Bytes precious = file_bytes(out), notes = file_bytes(dir + "/notes.flc"), input = file_bytes(a);
    const std::vector<std::string> before = directory_entries(dir);

    const std::string bad_size = "--size takes WIDTHxHEIGHT such as 640x480, each side 1 to 4096";
    const std::string bad_delay = "--delay-ms takes a whole number from 1 to 60000";
    const std::string bad_fps = "--fps takes a number from 0.02 to 1000";
    const struct {
        std::vector<std::string> args;
        // Status 2 goes with a command line that cannot be accepted, and status 1 with files that
        // are missing, do not fit or may not be replaced.
        int status;
        std::string message;
    } cases[] = {
        {{out, a, dir + "/b.png"},
         1,
         dir + "/b.png: 96x61, not 97x61 like the first picture (--fit scales it)"},
        {{"--size", "96x61", out, a}, 1, a + ": 97x61, not 96x61 (--fit scales it)"},
        {{out, dir + "/huge.png"}, 1, "huge.png: 4100x4, larger than an FLC file's 4096 x 4096"},
        {{out, dir + "/missing.png"}, 1, "missing.png: No such file"},
        {{"--size", "4097x10", "--fit", out, a}, 2, bad_size},
        {{"--size", "640", out, a}, 2, bad_size},
        {{"--size", "0x480", out, a}, 2, bad_size},
        {{"--size", "64x48x2", out, a}, 2, bad_size},
        {{"--delay-ms", "0", out, a}, 2, bad_delay},
        {{"--delay-ms", "60001", out, a}, 2, bad_delay},
        {{"--delay-ms", "40ms", out, a}, 2, bad_delay},
        {{"--delay-ms", "-40", out, a}, 2, bad_delay},
        {{"--fps", "0", out, a}, 2, bad_fps},
        {{"--fps", "2000", out, a}, 2, bad_fps},
        {{"--fps", "nan", out, a}, 2, bad_fps},
        {{"--fps", "fast", out, a}, 2, bad_fps},
        {{"--fps", "25", "--delay-ms", "40", out, a}, 2, "give --delay-ms or --fps, not both"},
        {{"--speed", "5", out, a}, 2, "--speed is for FLI files; an FLC file takes --delay-ms or --fps"},
        {{"--pixel-aspect", "square", out, a}, 2, "--pixel-aspect is for FLI files"},
        {{"--delay-ms", "40", dir + "/out.fli", a}, 2, "--delay-ms is for FLC files (OUT.flc)"},
        {{"--size", "320x200", dir + "/out.fli", a}, 2, "--size is for FLC files (OUT.flc)"},
        {{dir + "/notes.flc", a}, 1, "notes.flc: exists and is not an FLI or FLC file"},
        {{"--force", dir + "/same.flc", a}, 1, "same.flc: is the input " + a},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"make"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.message);
        expect_fails_cleanly(run_flitool(args), c.status, c.message);
        EXPECT_EQ(file_bytes(out), precious);
        EXPECT_EQ(file_bytes(dir + "/notes.flc"), notes);
        EXPECT_EQ(file_bytes(a), input);
        // The same list of names as before means that no temporary file stayed behind and that
        // out.fli was not created.
        EXPECT_EQ(directory_entries(dir), before);
    }

    // A write that fails part way (here at a file size limit) leaves the
    // animation that was there.
    std::vector<std::string> big{
        "/bin/bash", "-c",
        "ulimit -f 16; exec '" + flitool_program() + "' make '" + out + "' '" + dir + "/big.png'"};
    Bytes noise(640 * 480 * 3);
    // Noise of this size does not pack into the 16 blocks of 1,024 bytes that bash's ulimit
    // allows, so the limit is reached while the file is being written.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 7919 % 251);
    write_rgb_png(dir + "/big.png", 640, 480, noise);
    // The limit applies to the shell and to the program that replaces it, not to this test. A
    // separate directory is passed so that nothing put there can show in the listing compared
    // below.
    const ProgramRun limited = run_program(big, {}, fixture_temp_dir());
    // Going over the limit raises SIGXFSZ, which by default ends a process without a message. This
    // text is the system's for EFBIG, so the program must have met the failed write as an error
    // and reported it.
    expect_fails_cleanly(limited, 1, "File too large");
    EXPECT_EQ(file_bytes(out), precious);
    // The big picture came after the list of names was taken, so it has to go before the two are
    // compared.
    fs::remove(dir + "/big.png");
    EXPECT_EQ(directory_entries(dir), before);
}

// Pictures that each change from the one before in a different place: a
// block that moves, a line that turns over, noise on every fifth, and every
// third the same as the one before.
Bytes moving_pixels(int width, int height, int frame) {
    Bytes pixels = scene_pixels(width, height, frame % 3);
    // The division applies to frame % 3 and gives 0, 0, 1, so frames 4 and 5 both have step 4.
    // Their base pictures, scenes 1 and 2, are alike too.
    const int step = frame - frame % 3 / 2;  // frames 3k + 1 and 3k + 2 look alike
    // The block moves 3 columns a step, and the remainder wraps it round from the right edge to
    // the left.
    for (int y = height / 4; y < height / 4 + height / 3; ++y)
        for (int x = 0; x < width / 4; ++x)
            pixels[static_cast<size_t>(y) * width + (x + step * 3) % width] = 17;
    for (int x = 0; x < width; ++x)
        pixels[static_cast<size_t>(step % height) * width + x] = static_cast<uint8_t>(x + step);
    // The noise comes last and covers the block and the line. Its dependence on step makes each
    // noisy picture differ from the one before.
    if (step % 5 == 0)
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint8_t>(1 + (i * 2654435761u + step) % 251);
    return pixels;
}

TEST(FlitoolMakeFlc, ThreadCountLeavesTheFileByteForByteTheSame) {
    const std::string dir = fixture_temp_dir();
    const Bytes palette = flc_palette();
    // The number of frames matters as much as the sizes: there must be more pictures than threads
    // for work to finish out of order. Even the shortest case has 9 pictures for 8 threads.
    const struct {
        const char* output;
        int width, height, frames;
    } cases[] = {
        {"odd.flc", 97, 61, 41},  // more frames than the pool holds pictures
        {"wide.flc", 640, 48, 9},
        {"classic.fli", 320, 200, 23},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        std::vector<std::string> inputs;
        std::vector<Bytes> expected;
        for (int f = 0; f < c.frames; ++f) {
            const Bytes pixels = moving_pixels(c.width, c.height, f);
            inputs.push_back(dir + "/m" + std::to_string(f) + ".png");
            write_indexed_png(inputs.back(), c.width, c.height, pixels, palette);
            expected.push_back(indexed_rgb(pixels, palette));
        }
        // Empty until the first run of the case fills it, so "1" must stay first in the list of
        // thread counts for the others to be measured against it.
        Bytes one_thread;
        for (const char* threads : {"1", "2", "3", "8"}) {
            SCOPED_TRACE(std::string(threads) + " threads");
            const std::string out = dir + "/" + threads + c.output;
            std::vector<std::string> args{"make", "--threads", threads, out};
            args.insert(args.end(), inputs.begin(), inputs.end());
            const ProgramRun run = run_flitool(args);
            ASSERT_EQ(run.exit_status, 0) << run.err;
            const Bytes made = file_bytes(out);
            if (one_thread.empty()) {
                one_thread = made;
                // An FLI file keeps 6-bit levels, so only the FLC file is
                // checked against the pictures here.
                if (std::string(c.output).ends_with(".flc"))
                    expect_ffmpeg_shows(out, c.width, c.height, expected);
            } else {
                EXPECT_TRUE(made == one_thread) << made.size() << " bytes against " << one_thread.size();
            }
            fs::remove(out);
        }
        for (const std::string& input : inputs) fs::remove(input);
    }
    // Every input and output was removed inside the loops, so this finds temporary files left by
    // any of the runs.
    EXPECT_TRUE(directory_entries(dir).empty());
    // none.png does not exist, yet the error must be about the thread count with status 2, so the
    // option is refused before a missing input can be reported.
    const ProgramRun refused = run_flitool({"make", "--threads", "0", dir + "/x.flc", dir + "/none.png"});
    expect_fails_cleanly(refused, 2, "--threads takes a whole number from 1 to 64");
}

TEST(FlitoolMakeFlc, ReplacesAnAnimationOfEitherKindAndAnyFileWithForce) {
    const std::string dir = fixture_temp_dir();
    const Bytes palette = flc_palette();
    write_indexed_png(dir + "/a.png", 97, 61, scene_pixels(97, 61, 0), palette);
    write_indexed_png(dir + "/b.png", 97, 61, scene_pixels(97, 61, 1), palette);
    write_indexed_png(dir + "/fli.png", 320, 200, scene_pixels(320, 200, 0), palette);
    const std::string out = dir + "/OUT.FLC";  // the extension in any case
    // An FLI file under an FLC file's name is an animation too.
    ASSERT_EQ(run_flitool({"make", dir + "/old.fli", dir + "/fli.png"}).exit_status, 0);
    // The output's extension decides the kind of file made, so an FLI file under a .flc name has
    // to be made as .fli and renamed.
    fs::rename(dir + "/old.fli", dir + "/was_fli.flc");
    ASSERT_TRUE(fixture_write_file(dir + "/notes.flc", Bytes{'n'}));
    // The order counts: the first case creates OUT.FLC and the second replaces it, and the two
    // frames expected then show that the old file is gone.
    const struct {
        std::vector<std::string> args;
        std::string output;
        int frames;
    } cases[] = {
        {{"make", out, dir + "/a.png"}, out, 1},
        {{"make", out, dir + "/a.png", dir + "/b.png"}, out, 2},  // an FLC file
        {{"make", dir + "/was_fli.flc", dir + "/a.png"}, dir + "/was_fli.flc", 1},
        {{"make", "--force", dir + "/notes.flc", dir + "/a.png"}, dir + "/notes.flc", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const ProgramRun run = run_flitool(c.args);
        ASSERT_EQ(run.exit_status, 0) << run.err;
        // This asks for the FLC magic and 97 x 61, so it also shows that the 320 x 200 FLI file
        // was really replaced.
        expect_header_of(c.output, 97, 61, c.frames, 70);
    }
}

}  // namespace
