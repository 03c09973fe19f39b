// SPDX-License-Identifier: MIT
// flitool thumbnail end to end: the built program on FLI, FLC and FLX files, its
// picture read back and looked at: size, shape, the frame it chose and
// colours averaged from the frame's pixels.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "anim/flic_reader.h"
#include "animwrite/flc_create.h"
#include "tests/fli_fixture.h"
#include "tests/media_fixture.h"
#include "tools/media/picture.h"
#include "tools/media/png_io.h"

namespace {

// Entries of the fixtures' palettes: 6-bit levels in FLI files.
constexpr uint8_t BLACK = 0, ALSO_BLACK = 1, WHITE = 2, BLUE = 3;

std::vector<uint8_t> fli_palette() {
    std::vector<uint8_t> colors(FIXTURE_COLOR_BYTES, 0);
    for (int c = 0; c < 3; ++c) colors[3 * WHITE + c] = 63;
    colors[3 * BLUE + 2] = 63;
    return colors;
}

// One-pixel columns of black and white: any thumbnail of them is grey, and
// one that picks pixels in place of averaging them is black and white.
FixtureImage stripes() {
    FixtureImage image;
    image.colors = fli_palette();
    for (int i = 0; i < FIXTURE_PIXELS; ++i) image.pixels[i] = (i % FIXTURE_WIDTH) % 2 == 0 ? WHITE : BLACK;
    return image;
}

// Frames that each hold their whole picture as it stands: one-pixel stripes
// run-length packed take more than the one block of 65,535 bytes a record of
// an FLI file may hold, and trelk could not read them.
FixtureBytes copied_frames(const std::vector<FixtureImage>& images) {
    std::vector<FixtureBytes> records;
    for (const FixtureImage& image : images) {
        records.push_back(fixture_frame({fixture_chunk(FLI_COLOR, fixture_color_full(image.colors), true),
                                         fixture_chunk(FLI_COPY, fixture_copy(image.pixels))}));
    }
    return fixture_file(static_cast<uint16_t>(images.size()), 5, records);
}

FixtureImage flat(uint8_t entry) {
    FixtureImage image;
    image.colors = fli_palette();
    std::fill(image.pixels.begin(), image.pixels.end(), entry);
    return image;
}

// Black, in two entries of the same colour: still one colour on screen.
FixtureImage two_blacks() {
    FixtureImage image = flat(BLACK);
    std::fill(image.pixels.begin(), image.pixels.begin() + FIXTURE_PIXELS / 2, ALSO_BLACK);
    return image;
}

// A 640 x 480 FLC of the same stripes, after `blank_frames` black frames.
bool write_flc_stripes(const std::string& path, int blank_frames) {
    constexpr int32_t width = 640, height = 480;
    std::vector<uint8_t> map(FLI_COLOR_MAP_BYTES, 0);
    std::fill_n(map.begin() + 3 * WHITE, 3, 255);
    std::vector<uint8_t> black(static_cast<size_t>(width) * height, BLACK), lines(black.size());
    for (size_t i = 0; i < lines.size(); ++i) lines[i] = (i % width) % 2 == 0 ? WHITE : BLACK;
    FlcWriter writer{};
    bool ok = flc_create(path.c_str(), width, height, 70, &writer) == ERR_OK;
    for (int i = 0; i < blank_frames && ok; ++i)
        ok = flc_write_next(&writer, black.data(), map.data()) == ERR_OK;
    ok = ok && flc_write_next(&writer, lines.data(), map.data()) == ERR_OK;
    ok = ok && flc_finish(&writer) == ERR_OK;
    flc_release(&writer);
    return ok;
}

class FlitoolThumbnailTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new std::string(fixture_temp_dir());
        ASSERT_TRUE(fixture_write_file(path("stripes.fli"), copied_frames({stripes(), flat(BLUE)})));
        ASSERT_TRUE(
            fixture_write_file(path("fade_in.fli"), copied_frames({flat(BLACK), two_blacks(), stripes()})));
        ASSERT_TRUE(fixture_write_file(path("all_blue.fli"), fixture_animation({flat(BLUE), flat(BLUE)}, 5)));
        ASSERT_TRUE(write_flc_stripes(path("vga.flc"), 2));
        // The same file under the FLX magic.
        FixtureBytes bytes;
        ASSERT_TRUE(fixture_read_file(path("vga.flc"), &bytes));
        bytes[offsetof(FlcHeader, magic)] = FLX_FILE_MAGIC & 0xFF;
        ASSERT_TRUE(fixture_write_file(path("vga.flx"), bytes));
        ASSERT_TRUE(fixture_read_file(path("stripes.fli"), &bytes));
        // The header and part of frame 1.
        bytes.resize(128 + 300);
        ASSERT_TRUE(fixture_write_file(path("cut.fli"), bytes));
        ASSERT_TRUE(fixture_write_file(path("notes.txt"), FixtureBytes{'h', 'e', 'l', 'l', 'o', '\n'}));
    }
    static void TearDownTestSuite() { delete dir_; }

    static std::string path(const std::string& name) { return *dir_ + "/" + name; }
    static std::string* dir_;
};
std::string* FlitoolThumbnailTest::dir_ = nullptr;

struct ThumbnailCase {
    const char* name;
    std::vector<std::string> options;
    const char* input;
    int width, height;
    // What the thumbnail shows: the stripes averaged to grey, kept column by
    // column at their own width, or one flat colour.
    enum { GREY, STRIPES, FLAT } shows;
    uint8_t flat_rgb[3];
};

bool exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

}  // namespace

TEST_F(FlitoolThumbnailTest, ShowsTheFirstFrameOfManyColoursInTheShownShape) {
    const ThumbnailCase cases[] = {
        // 320 x 200 is shown at 4:3.
        {"fli default size", {}, "stripes.fli", 128, 96, ThumbnailCase::GREY, {}},
        {"fli -s 64", {"-s", "64"}, "stripes.fli", 64, 48, ThumbnailCase::GREY, {}},
        {"fli --size=200", {"--size=200"}, "stripes.fli", 200, 150, ThumbnailCase::GREY, {}},
        // Never larger than the picture is shown.
        {"fli larger than shown", {"-s", "1000"}, "stripes.fli", 320, 240, ThumbnailCase::STRIPES, {}},
        // Black frames, one of them in two entries, come before the stripes.
        {"fli fade in", {}, "fade_in.fli", 128, 96, ThumbnailCase::GREY, {}},
        {"all one colour: the first frame", {}, "all_blue.fli", 128, 96, ThumbnailCase::FLAT, {0, 0, 255}},
        // Square pixels, after two black frames.
        {"flc 640 x 480", {}, "vga.flc", 128, 96, ThumbnailCase::GREY, {}},
        {"flc -s 32", {"-s", "32"}, "vga.flc", 32, 24, ThumbnailCase::GREY, {}},
        {"flx 640 x 480", {}, "vga.flx", 128, 96, ThumbnailCase::GREY, {}},
    };
    for (const ThumbnailCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string output = path(std::string(c.name) + ".png");
        std::vector<std::string> arguments{"thumbnail"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(path(c.input));
        arguments.push_back(output);
        const ProgramRun run = run_flitool(arguments);
        ASSERT_EQ(run.exit_status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        Picture picture;
        std::string error;
        ASSERT_TRUE(png_read_picture(output, &picture, &error)) << error;
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.height, c.height);
        long sum = 0;
        int not_grey = 0, not_flat = 0, not_stripe = 0;
        for (size_t i = 0; i < picture.rgb.size(); i += 3) {
            const uint8_t* p = &picture.rgb[i];
            sum += p[0];
            // Stripes averaged over two or more columns are never near black or white.
            if (p[0] != p[1] || p[1] != p[2] || p[0] < 64 || p[0] > 192) ++not_grey;
            if (!std::equal(p, p + 3, c.flat_rgb)) ++not_flat;
            const uint8_t stripe = (i / 3) % 2 == 0 ? 255 : 0;
            if (p[0] != stripe || p[1] != stripe || p[2] != stripe) ++not_stripe;
        }
        const size_t pixels = picture.rgb.size() / 3;
        switch (c.shows) {
            case ThumbnailCase::GREY:
                EXPECT_EQ(not_grey, 0);
                // Half the columns are white, so half the light remains.
                EXPECT_NEAR(static_cast<double>(sum) / static_cast<double>(pixels), 127.5, 4.0);
                break;
            case ThumbnailCase::STRIPES:
                EXPECT_EQ(not_stripe, 0);
                break;
            case ThumbnailCase::FLAT:
                EXPECT_EQ(not_flat, 0);
                break;
        }
    }
}

TEST_F(FlitoolThumbnailTest, BadInputsAndOutputsWriteNothing) {
    // An earlier thumbnail under the output's name stays.
    const std::string kept = path("kept.png");
    const FixtureBytes before{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 'o', 'l', 'd'};
    ASSERT_TRUE(fixture_write_file(kept, before));
    const std::string cut = path("cut.fli");
    FixtureBytes cut_before;
    ASSERT_TRUE(fixture_read_file(cut, &cut_before));
    struct BadCase {
        const char* name;
        std::vector<std::string> arguments;  // after "thumbnail"
        int exit_status;
        std::string error;  // the whole of standard error, or "usage"
        std::string output;
    };
    const BadCase cases[] = {
        {"damaged",
         {cut, kept},
         1,
         "flitool thumbnail: " + cut + ": frame 1: " + flic_error_text(ERR_SHORT_FILE) + "\n",
         kept},
        {"damaged, new output",
         {cut, path("new.png")},
         1,
         "flitool thumbnail: " + cut + ": frame 1: " + flic_error_text(ERR_SHORT_FILE) + "\n",
         path("new.png")},
        {"not an animation",
         {path("notes.txt"), kept},
         1,
         "flitool thumbnail: " + path("notes.txt") + ": " + flic_error_text(ERR_NOT_FLI) + "\n",
         kept},
        {"missing", {path("gone.fli"), kept}, 1, "gone.fli", kept},
        {"output is the input", {cut, cut}, 1, "flitool thumbnail: ", cut},
        {"output is the input by another name", {cut, *dir_ + "/./cut.fli"}, 1, "flitool thumbnail: ", cut},
        {"size zero", {"-s", "0", path("stripes.fli"), kept}, 2, "usage", kept},
        {"size not a number", {"--size", "big", path("stripes.fli"), kept}, 2, "usage", kept},
        {"no output", {path("stripes.fli")}, 2, "usage", ""},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments{"thumbnail"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ProgramRun run = run_flitool(arguments);
        EXPECT_EQ(run.exit_status, c.exit_status);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        if (c.error == "usage") {
            EXPECT_NE(run.err.find("(usage: flitool thumbnail"), std::string::npos) << run.err;
        } else if (c.error.back() == '\n') {
            EXPECT_EQ(run.err, c.error);
        } else {
            EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        }
        if (c.output == kept) {
            EXPECT_EQ(file_bytes(kept), before);
        } else if (c.output == cut) {
            EXPECT_EQ(file_bytes(cut), cut_before);
        } else if (!c.output.empty()) {
            EXPECT_FALSE(exists(c.output));
        }
    }
    // Nothing half-written is left beside the outputs: temporary files are hidden ones.
    for (const std::string& name : directory_entries(*dir_)) EXPECT_NE(name[0], '.') << name;
}
