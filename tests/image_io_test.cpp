// SPDX-License-Identifier: MIT
// PNG and GIF reading and writing as flitool make and export use them.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>

#include "tests/media_fixture.h"
#include "tools/make/input_frames.h"
#include "tools/media/gif_io.h"
#include "tools/media/png_io.h"

namespace {

// One stored image and the colours it must read as. The transparency bytes follow the PNG tRNS
// chunk: a two-byte sample value for gray, one alpha per entry for a palette.
struct PngCase {
    const char* name;
    int color_type, bit_depth;
    std::vector<Bytes> rows;  // a 3 x 2 image, packed as stored
    Bytes palette, transparency;
    Bytes rgb;  // expected, alpha over black
    bool indexed;
};

// Four RGB triples, entries 0 to 3.
const Bytes FOUR_COLORS = {200, 10, 20, 30, 210, 40, 50, 60, 220, 250, 240, 230};

// Samples narrower than a byte are packed from the high bit and scaled to 0 to 255: in gray4, 0x1F
// 0x80 holds 1, 15 and 8, which times 17 are 17, 255 and 136. Alpha scales a sample towards black,
// so 200 at alpha 128 becomes 200 * 128 / 255, about 100. In palette2, 0x18 holds the entries 0, 1
// and 2 in its top six bits and the last two bits are padding.
const PngCase PNG_CASES[] = {
    {"gray8",
     PNG_COLOR_TYPE_GRAY,
     8,
     {{10, 20, 30}, {40, 50, 60}},
     {},
     {},
     {10, 10, 10, 20, 20, 20, 30, 30, 30, 40, 40, 40, 50, 50, 50, 60, 60, 60},
     false},
    {"gray1",
     PNG_COLOR_TYPE_GRAY,
     1,
     {{0xA0}, {0x60}},
     {},
     {},
     {255, 255, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255, 255},
     false},
    {"gray4",
     PNG_COLOR_TYPE_GRAY,
     4,
     {{0x1F, 0x80}, {0x03, 0xC0}},
     {},
     {},
     {17, 17, 17, 255, 255, 255, 136, 136, 136, 0, 0, 0, 51, 51, 51, 204, 204, 204},
     false},
    // 16-bit samples are rounded, not cut: 0x0081 is nearer 1 than 0.
    {"gray16",
     PNG_COLOR_TYPE_GRAY,
     16,
     {{0x12, 0x34, 0xFF, 0xFF, 0x00, 0x81}, {0x7F, 0x7F, 0x01, 0x01, 0xFE, 0xFF}},
     {},
     {},
     {18, 18, 18, 255, 255, 255, 1, 1, 1, 127, 127, 127, 1, 1, 1, 254, 254, 254},
     false},
    {"gray_transparent",
     PNG_COLOR_TYPE_GRAY,
     8,
     {{40, 41, 40}, {7, 40, 9}},
     {},
     {0, 40},
     {0, 0, 0, 41, 41, 41, 0, 0, 0, 7, 7, 7, 0, 0, 0, 9, 9, 9},
     false},
    {"gray_alpha8",
     PNG_COLOR_TYPE_GRAY_ALPHA,
     8,
     {{200, 255, 200, 128, 200, 0}, {90, 255, 255, 51, 0, 255}},
     {},
     {},
     {200, 200, 200, 100, 100, 100, 0, 0, 0, 90, 90, 90, 51, 51, 51, 0, 0, 0},
     false},
    {"rgb8",
     PNG_COLOR_TYPE_RGB,
     8,
     {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}},
     {},
     {},
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18},
     false},
    {"rgb16",
     PNG_COLOR_TYPE_RGB,
     16,
     {{0xFF, 0xFF, 0, 0, 0x80, 0x80, 0, 0x81, 0x12, 0x34, 0xFE, 0xFF, 0, 0, 0, 0, 0, 0},
      {0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 1, 1, 2, 2, 3, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
     {},
     {},
     {255, 0, 128, 1, 18, 254, 0, 0, 0, 127, 127, 127, 1, 2, 3, 255, 255, 255},
     false},
    {"rgba8",
     PNG_COLOR_TYPE_RGB_ALPHA,
     8,
     {{255, 128, 64, 128, 9, 8, 7, 255, 50, 60, 70, 0},
      {100, 100, 100, 255, 255, 255, 255, 1, 30, 20, 10, 255}},
     {},
     {},
     {128, 64, 32, 9, 8, 7, 0, 0, 0, 100, 100, 100, 1, 1, 1, 30, 20, 10},
     false},
    {"rgba16",
     PNG_COLOR_TYPE_RGB_ALPHA,
     16,
     {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0xFF, 0,    0,    0,    0,
       0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
     {},
     {},
     {128, 128, 128, 0, 0, 0, 0, 0, 0, 18, 86, 154, 0, 0, 0, 255, 255, 255},
     false},
    {"palette2",
     PNG_COLOR_TYPE_PALETTE,
     2,
     {{0x18}, {0xE4}},
     FOUR_COLORS,
     {},
     {200, 10, 20, 30, 210, 40, 50, 60, 220, 250, 240, 230, 50, 60, 220, 30, 210, 40},
     true},
    // Palette transparency darkens the entries themselves; the indices stay.
    {"palette_transparent",
     PNG_COLOR_TYPE_PALETTE,
     8,
     {{0, 1, 2}, {3, 2, 1}},
     FOUR_COLORS,
     {255, 0, 128},
     {200, 10, 20, 0, 0, 0, 25, 30, 110, 250, 240, 230, 25, 30, 110, 0, 0, 0},
     true},
};

// Writes each case with libpng's own colour type and depth and reads it back through
// png_read_picture, so one expected RGB layout covers every form of storage.
TEST(PngRead, EveryColourTypeBecomesTheSameColours) {
    const std::string dir = fixture_temp_dir();
    for (const PngCase& c : PNG_CASES) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name + ".png";
        write_png_file(path, 3, 2, c.color_type, c.bit_depth, c.rows, c.palette, c.transparency);
        Picture picture;
        std::string error;
        ASSERT_TRUE(png_read_picture(path, &picture, &error)) << error;
        EXPECT_EQ(picture.width, 3);
        EXPECT_EQ(picture.height, 2);
        EXPECT_EQ(picture.rgb, c.rgb);
        EXPECT_EQ(picture.indexed, c.indexed);
        if (c.indexed) {
            // Each entry number shows its palette colour.
            ASSERT_EQ(picture.indices.size(), 6u);
            // Looking the colours up through the picture's own palette checks indices and palette
            // together. For palette_transparent this holds only if the palette itself was
            // darkened: entry 2 must read 25, 30, 110, not 50, 60, 220.
            for (size_t i = 0; i < 6; ++i) {
                EXPECT_EQ(Bytes(&picture.palette[3 * picture.indices[i]],
                                &picture.palette[3 * picture.indices[i]] + 3),
                          Bytes(&c.rgb[3 * i], &c.rgb[3 * i] + 3));
            }
        }
    }
}

// Compares two readings of the same rows, one stored straight and one interlaced. The sides 17 and
// 11 are no multiples of 8, so the blocks of the interlace pattern are cut off at the right and
// bottom edges.
TEST(PngRead, InterlacedImageMatchesTheSameImageStraight) {
    const std::string dir = fixture_temp_dir();
    const int width = 17, height = 11;
    std::vector<Bytes> rows;
    // Red gives the column and green the line, with largest values 240 and 230, so no two pixels
    // are alike and a misplaced one shows.
    for (int y = 0; y < height; ++y) {
        Bytes row;
        for (int x = 0; x < width; ++x)
            row.insert(row.end(), {uint8_t(x * 15), uint8_t(y * 23), uint8_t(x ^ y)});
        rows.push_back(row);
    }
    write_png_file(dir + "/straight.png", width, height, PNG_COLOR_TYPE_RGB, 8, rows);
    write_png_file(dir + "/interlaced.png", width, height, PNG_COLOR_TYPE_RGB, 8, rows, {}, {}, true);
    Picture straight, interlaced;
    std::string error;
    ASSERT_TRUE(png_read_picture(dir + "/straight.png", &straight, &error)) << error;
    ASSERT_TRUE(png_read_picture(dir + "/interlaced.png", &interlaced, &error)) << error;
    EXPECT_EQ(interlaced.rgb, straight.rgb);
    EXPECT_EQ(straight.rgb[3 * (5 * width + 4) + 1], 5 * 23);
}

// Makes each damaged file from one good file, so the single change is what the reader has to
// notice. A refusal must name the path and stay on one line.
TEST(PngRead, DamagedFilesAreRefusedWithTheirName) {
    const std::string dir = fixture_temp_dir();
    std::vector<Bytes> rows(40, Bytes(40 * 3, 0));
    for (size_t y = 0; y < rows.size(); ++y) {
        // Varied bytes give the image data some length, so that the middle of the file falls
        // inside it.
        for (size_t i = 0; i < rows[y].size(); ++i) rows[y][i] = static_cast<uint8_t>(y * 7 + i * 13);
    }
    write_png_file(dir + "/good.png", 40, 40, PNG_COLOR_TYPE_RGB, 8, rows);
    const Bytes good = file_bytes(dir + "/good.png");
    Bytes truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    Bytes bad_crc = good;
    bad_crc[good.size() / 2] ^= 0x55;  // inside the image data
    Bytes huge = good;
    // Byte 16 follows the 8-byte signature and the header chunk's length and type, and is the high
    // byte of the width: 40 becomes 0x7F000028, over two thousand million pixels.
    huge[16] = 0x7F;  // width 2^31 - ...
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {{"truncated", truncated}, {"bad_crc", bad_crc}, {"huge", huge}, {"empty", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name + ".png";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        // The empty case has no data to pass to fwrite; opening the file for writing has already
        // made it zero bytes long.
        if (!c.bytes.empty()) std::fwrite(c.bytes.data(), 1, c.bytes.size(), file);
        std::fclose(file);
        Picture picture;
        std::string error;
        EXPECT_FALSE(png_read_picture(path, &picture, &error));
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
    Picture picture;
    std::string error;
    // This file was never created, so the message has to carry the system's reason for the failed
    // open.
    EXPECT_FALSE(png_read_picture(dir + "/missing.png", &picture, &error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

// Checks the row writer in two ways: what it writes must read back with the same entry numbers and
// palette, and a write that cannot succeed must be reported through its results and its error
// text.
TEST(PngWrite, IndexedAndRgbReadBackExactly) {
    const std::string dir = fixture_temp_dir();
    ColorMap palette{};
    // The step from one entry's red to the next is 111, an odd number, so all 256 entries have
    // different colours and a shifted palette is noticed.
    for (size_t i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i * 37 + 1);
    Bytes indices(20 * 7);
    // The 140 pixels all get different numbers, because 11 is odd and the bytes repeat only after
    // 256.
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>(i * 11);
    std::FILE* file = std::fopen((dir + "/indexed.png").c_str(), "wb");
    {
        // The block ends the writer's life before the test closes the file, which the test opened
        // and still owns.
        PngRowWriter png(file, 20, 7, PngKind::INDEXED, &palette);
        for (int y = 0; y < 7; ++y) ASSERT_TRUE(png.write_row(&indices[static_cast<size_t>(y) * 20]));
        ASSERT_TRUE(png.finish()) << png.error();
    }
    std::fclose(file);
    Picture back;
    std::string error;
    ASSERT_TRUE(png_read_picture(dir + "/indexed.png", &back, &error)) << error;
    EXPECT_TRUE(back.indexed);
    EXPECT_EQ(back.indices, indices);
    EXPECT_EQ(back.palette, palette);

    // A full disk fails the writer instead of leaving a short file unnoticed.
    std::FILE* full = std::fopen("/dev/full", "wb");
    // On Linux this device opens normally and fails each write for lack of space.
    ASSERT_NE(full, nullptr);
    bool ok = true;
    {
        PngRowWriter png(full, 320, 200, PngKind::RGB, nullptr);
        Bytes row(320 * 3);
        // Output may be buffered, so the failure can appear at any row or not before finish. The
        // loop stops at the first failed row, and finish is called only if none failed.
        for (int y = 0; y < 200 && ok; ++y) {
            // Multiplying by the line number makes the rows differ, so the image does not compress
            // to almost nothing.
            for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i * y);
            ok = png.write_row(row.data());
        }
        ok = ok && png.finish();
        EXPECT_FALSE(png.error().empty());
    }
    std::fclose(full);
    EXPECT_FALSE(ok);
}

// Four-pixel screen, global table; image 2 covers pixels 1 and 2, its
// second pixel transparent; image 3 sets pixel 3.
const Bytes GIF_TABLE = {10, 0, 0, 0, 20, 0, 0, 0, 30, 40, 40, 40};

// The disposals of the first two images and the screen expected after each of the three. An
// image's disposal takes effect just before the next image is drawn, so it shows in the following
// frame.
struct DisposalCase {
    const char* name;
    int first_disposal, second_disposal;
    Bytes frames[3];  // expected entry numbers
};

// Image 2 always gives 1, 2, 1, 1 over a kept first image. Clearing it to the background empties
// its whole rectangle, the transparent pixel included, so pixels 1 and 2 become 0 before pixel 3
// is set. Restoring the previous screen brings back 1, 1, 1, 1 instead, and the last frame is 1,
// 1, 1, 3.
const DisposalCase DISPOSAL_CASES[] = {
    {"keep", DISPOSE_DO_NOT, DISPOSE_DO_NOT, {{1, 1, 1, 1}, {1, 2, 1, 1}, {1, 2, 1, 3}}},
    {"unspecified_keeps",
     DISPOSAL_UNSPECIFIED,
     DISPOSAL_UNSPECIFIED,
     {{1, 1, 1, 1}, {1, 2, 1, 1}, {1, 2, 1, 3}}},
    {"second_to_background", DISPOSE_DO_NOT, DISPOSE_BACKGROUND, {{1, 1, 1, 1}, {1, 2, 1, 1}, {1, 0, 0, 3}}},
    {"second_to_previous", DISPOSE_DO_NOT, DISPOSE_PREVIOUS, {{1, 1, 1, 1}, {1, 2, 1, 1}, {1, 1, 1, 3}}},
    // The background shows through the transparent pixel once the first image is cleared.
    {"first_to_background", DISPOSE_BACKGROUND, DISPOSE_DO_NOT, {{1, 1, 1, 1}, {0, 2, 0, 0}, {0, 2, 0, 3}}},
};

// Copies each picture as the reader hands it over, and returns true to ask for the next.
std::vector<Picture> all_gif_frames(const std::string& path, std::string* error) {
    std::vector<Picture> frames;
    const bool ok = gif_read_frames(
        path, [&](const Picture& p) { return frames.push_back(p), true; }, error);
    // A file can fail after some frames were delivered. Dropping them lets callers take an empty
    // result as failure.
    if (!ok) frames.clear();
    return frames;
}

// Looks each entry up in a table of RGB triples: entry 1 of GIF_TABLE gives 0, 20, 0. Entries must
// lie inside the table, as nothing here checks them.
Bytes colors_of(const Bytes& entries, const Bytes& table) {
    Bytes rgb;
    for (uint8_t e : entries) rgb.insert(rgb.end(), table.begin() + 3 * e, table.begin() + 3 * e + 3);
    return rgb;
}

// Builds the same three images for each case and changes only the disposals of the first two, so a
// differing frame points to the disposal rule. All images use the global table, so the frames stay
// indexed.
TEST(GifRead, DisposalAndTransparencyCompositeAsViewersShowThem) {
    const std::string dir = fixture_temp_dir();
    for (const DisposalCase& c : DISPOSAL_CASES) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name + ".gif";
        write_gif_file(path, 4, 1, GIF_TABLE, 0,
                       {gif_image(0, 0, 4, 1, {1, 1, 1, 1}, c.first_disposal),
                        gif_image(1, 0, 2, 1, {2, 3}, c.second_disposal, 3),
                        gif_image(3, 0, 1, 1, {3}, DISPOSE_DO_NOT)});
        std::string error;
        const std::vector<Picture> frames = all_gif_frames(path, &error);
        ASSERT_EQ(frames.size(), 3u) << error;
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(frames[i].indexed);
            EXPECT_EQ(frames[i].indices, c.frames[i]) << "frame " << i + 1;
            EXPECT_EQ(frames[i].rgb, colors_of(c.frames[i], GIF_TABLE)) << "frame " << i + 1;
        }
    }
}

TEST(GifRead, LocalTablesInterlaceAndClipping) {
    const std::string dir = fixture_temp_dir();
    // Image 2 brings its own table: the frames are RGB from then on.
    const Bytes local = {1, 2, 3, 4, 5, 6};
    write_gif_file(dir + "/local.gif", 4, 1, GIF_TABLE, 0,
                   {gif_image(0, 0, 4, 1, {1, 2, 3, 0}), gif_image(2, 0, 2, 1, {1, 0}, 0, -1, local)});
    std::string error;
    std::vector<Picture> frames = all_gif_frames(dir + "/local.gif", &error);
    ASSERT_EQ(frames.size(), 2u) << error;
    EXPECT_TRUE(frames[0].indexed);
    EXPECT_FALSE(frames[1].indexed);
    // The first two pixels keep the global colours of entries 1 and 2. The other two come from the
    // local table, where entry 1 is 4, 5, 6 and entry 0 is 1, 2, 3.
    EXPECT_EQ(frames[1].rgb, (Bytes{0, 20, 0, 0, 0, 30, 4, 5, 6, 1, 2, 3}));

    // Rows stored in interlace order land on their own lines.
    Bytes column(13);
    for (size_t y = 0; y < column.size(); ++y) column[y] = static_cast<uint8_t>(y % 4);
    GifImageSpec interlaced = gif_image(0, 0, 1, 13, column);
    interlaced.interlaced = true;
    write_gif_file(dir + "/interlaced.gif", 1, 13, GIF_TABLE, 0, {interlaced});
    frames = all_gif_frames(dir + "/interlaced.gif", &error);
    ASSERT_EQ(frames.size(), 1u) << error;
    EXPECT_EQ(frames[0].indices, column);

    // An image reaching past the screen is cut at its edge.
    write_gif_file(dir + "/clipped.gif", 4, 2, GIF_TABLE, 0, {gif_image(2, 1, 3, 2, {1, 2, 3, 3, 3, 3})});
    frames = all_gif_frames(dir + "/clipped.gif", &error);
    ASSERT_EQ(frames.size(), 1u) << error;
    // The 3 x 2 image starts at column 2 of the last line, so only its first two pixels, 1 and 2,
    // are on the screen. Pixels no image covers are entry 0.
    EXPECT_EQ(frames[0].indices, (Bytes{0, 0, 0, 0, 0, 0, 1, 2}));
}

TEST(GifRead, BrokenFilesAreRefused) {
    const std::string dir = fixture_temp_dir();
    // The signature and the size, 2 x 1, are well formed, so the reader gets past them before it
    // meets the text.
    const char junk[] = "GIF89a\x02\x00\x01\x00 not really";
    std::FILE* junk_file = std::fopen((dir + "/junk.gif").c_str(), "wb");
    // The array has zero bytes inside, so its length comes from sizeof and not from a string
    // function.
    std::fwrite(junk, 1, sizeof junk, junk_file);
    std::fclose(junk_file);
    Bytes good;
    write_gif_file(dir + "/good.gif", 64, 64, GIF_TABLE, 0, {gif_image(0, 0, 64, 64, Bytes(64 * 64, 2))});
    good = file_bytes(dir + "/good.gif");
    std::FILE* file = std::fopen((dir + "/truncated.gif").c_str(), "wb");
    // Leaving out the last 20 bytes removes the file's trailer and the end of the image data.
    std::fwrite(good.data(), 1, good.size() - 20, file);
    std::fclose(file);
    for (const char* name : {"junk.gif", "truncated.gif", "missing.gif"}) {
        SCOPED_TRACE(name);
        std::string error;
        EXPECT_TRUE(all_gif_frames(dir + "/" + name, &error).empty());
        EXPECT_NE(error.find(name), std::string::npos) << error;
    }
}

// Writes five frames that differ in a chosen way from the one before and compares the colours read
// back. How much of a frame the writer stores is left open; only the composed result counts.
TEST(GifWrite, FramesReadBackWhetherWholeOrChangedRectangles) {
    const std::string dir = fixture_temp_dir();
    const int width = 40, height = 30;
    ColorMap first{}, second{};
    for (size_t i = 0; i < 768; ++i) {
        first[i] = static_cast<uint8_t>(i * 7);
        second[i] = static_cast<uint8_t>(255 - i);
    }
    // Unchanged, a small change, a palette change, and back.
    std::vector<Bytes> pixels(5, Bytes(width * height));
    for (size_t i = 0; i < pixels[0].size(); ++i) pixels[0][i] = static_cast<uint8_t>(i * 3);
    pixels[1] = pixels[0];
    pixels[2] = pixels[1];
    pixels[2][5 * width + 7] = 200;
    pixels[2][9 * width + 30] = 201;
    pixels[3] = pixels[2];
    pixels[4] = pixels[0];
    // Frame 4 has the pixels of frame 3 under another palette, so a writer comparing entry numbers
    // alone would miss the change.
    const ColorMap* palettes[5] = {&first, &first, &first, &second, &first};
    {
        GifAnimationWriter gif(dir + "/out.gif", width, height);
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(gif.add_frame(pixels[i].data(), *palettes[i], 7)) << gif.error();
        ASSERT_TRUE(gif.finish()) << gif.error();
    }
    std::string error;
    const std::vector<Picture> frames = all_gif_frames(dir + "/out.gif", &error);
    // Frame 2 repeats frame 1 exactly and must still come back as a frame of its own.
    ASSERT_EQ(frames.size(), 5u) << error;
    // Colours are compared, not entry numbers, because a change of palette may leave the pictures
    // without one common table.
    for (int i = 0; i < 5; ++i) {
        Bytes expected;
        for (uint8_t e : pixels[i])
            expected.insert(expected.end(), &(*palettes[i])[3 * e], &(*palettes[i])[3 * e] + 3);
        EXPECT_EQ(frames[i].rgb, expected) << "frame " << i + 1;
    }
}

// Reading for the entries alone leaves out only the colours: the entries,
// the palette and a fitted picture are what a full reading gives.
TEST(InputFrames, EntriesAloneGiveTheSameFramesWithoutTheirColours) {
    const std::string dir = fixture_temp_dir();
    Bytes table(768, 0);
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i * 7);
    std::vector<std::string> names;
    for (int f = 0; f < 2; ++f) {
        Bytes entries(8 * 5);
        // The largest number is 39 * 3 + 40 = 157, so nothing wraps and each pixel of a frame has
        // its own entry.
        for (size_t i = 0; i < entries.size(); ++i) entries[i] = static_cast<uint8_t>(i * 3 + f * 40);
        names.push_back(dir + "/f" + std::to_string(f) + ".png");
        write_indexed_png(names.back(), 8, 5, entries, table);
    }
    // Reads both files in the given shape and copies each frame, so that two readings can be held
    // side by side.
    const auto read_all = [&](const FrameShape& shape, IndexedRead indexed) {
        std::vector<Picture> frames;
        std::string error;
        EXPECT_TRUE(for_each_input_frame(
            names, shape, [&](const Picture& p) { return frames.push_back(p), true; }, &error, indexed))
            << error;
        return frames;
    };
    // The first shape is the files' own size and needs no fitting; the second makes the 8 x 5
    // pictures 12 x 12.
    const FrameShape same{8, 5, false, FitAspect::SQUARE}, fitted{12, 12, true, FitAspect::SQUARE};
    const std::vector<Picture> full = read_all(same, IndexedRead::WITH_RGB);
    const std::vector<Picture> entries = read_all(same, IndexedRead::ENTRIES);
    ASSERT_EQ(full.size(), 2u);
    ASSERT_EQ(entries.size(), 2u);
    for (size_t f = 0; f < 2; ++f) {
        EXPECT_TRUE(entries[f].indexed);
        EXPECT_TRUE(entries[f].rgb.empty());
        EXPECT_EQ(entries[f].indices, full[f].indices);
        EXPECT_EQ(entries[f].palette, full[f].palette);
        // Ties the full reading to the table the files were written with; without this the two
        // readings could agree on wrong colours.
        EXPECT_EQ(full[f].rgb, colors_of(full[f].indices, table));
        // Works on a copy, and shows that the entries and palette alone are enough to restore the
        // colours that were left out.
        Picture coloured = entries[f];
        picture_fill_rgb(&coloured);
        EXPECT_EQ(coloured.rgb, full[f].rgb);
    }
    const std::vector<Picture> fit_full = read_all(fitted, IndexedRead::WITH_RGB);
    const std::vector<Picture> fit_entries = read_all(fitted, IndexedRead::ENTRIES);
    ASSERT_EQ(fit_entries.size(), 2u);
    for (size_t f = 0; f < 2; ++f) {
        // A fitted picture has its colours even when only entries were asked for: 12 * 12 * 3 =
        // 432 bytes, the same as in the full reading.
        EXPECT_EQ(fit_entries[f].rgb, fit_full[f].rgb);
        EXPECT_EQ(fit_entries[f].rgb.size(), 12u * 12u * 3u);
    }
}

}  // namespace
