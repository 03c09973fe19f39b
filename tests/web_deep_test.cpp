// SPDX-License-Identifier: MIT
// The web page's window onto the library with deep-colour FLC files: the
// picture it hands the page is each frame in 8-bit RGB, opaque, as ffmpeg
// shows the file, and known pixel words give the colours they stand for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "anim/errors.h"
#include "tests/deep_flc_fixture.h"
#include "tests/media_fixture.h"
#include "web/wasm_api.h"

namespace {

// The page's current picture without its alpha bytes, which must all be opaque.
FixtureBytes picture_rgb(int32_t width, int32_t height) {
    const uint8_t* rgba = web_anim_picture();
    FixtureBytes rgb;
    if (rgba == nullptr) {
        ADD_FAILURE() << "no picture";
        return rgb;
    }
    for (int32_t i = 0; i < width * height; ++i, rgba += 4) {
        rgb.insert(rgb.end(), rgba, rgba + 3);
        EXPECT_EQ(rgba[3], 0xFF) << "pixel " << i;
    }
    return rgb;
}

TEST(WebDeep, EachFrameIsThePictureFfmpegShows) {
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    const std::string dir = fixture_temp_dir();
    constexpr int32_t width = 11, height = 4;
    for (const DeepFormat& format : DEEP_FORMATS) {
        SCOPED_TRACE(format.name);
        const DeepImage first = deep_test_image(width, height, format.bytes_per_pixel, 0);
        const DeepImage second = deep_test_image(width, height, format.bytes_per_pixel, 1);
        const FixtureBytes file =
            deep_file(width, height, format.depth,
                      {fixture_frame({deep_chunk(FLC_DTA_COPY, deep_copy_payload(first))}),
                       fixture_frame({deep_chunk(FLC_DTA_LC, deep_delta_payload(first, second))})},
                      format.magic);
        const std::string path = dir + "/deep.flc";
        ASSERT_TRUE(fixture_write_file(path, file));
        const std::vector<Bytes> theirs = ffmpeg_rgb_frames(path, width, height);
        ASSERT_EQ(theirs.size(), 2u);
        ASSERT_EQ(web_anim_load(file.data(), static_cast<int32_t>(file.size())), ERR_OK);
        EXPECT_TRUE(picture_rgb(width, height) == theirs[0]) << "frame 1";
        ASSERT_EQ(web_anim_next(), ERR_OK);
        EXPECT_TRUE(picture_rgb(width, height) == theirs[1]) << "frame 2";
    }
    std::filesystem::remove_all(dir);
}

// Pixels whose colours are known from the pixel format alone: each channel
// full on its own, then a mid grey (and in 15-bit words the top bit, which
// carries no colour). 5-bit levels widen by repeating their top bits below
// them, as 6-bit ones do.
struct KnownPixels {
    FlicPixelFormat format;
    FixtureBytes pixels;
    FixtureBytes rgb;
};

const KnownPixels KNOWN_PIXELS[] = {
    {FLIC_PIXELS_RGB555,
     {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0x10, 0xC2},  // words 7C00, 03E0, 001F, C210
     {255, 0, 0, 0, 255, 0, 0, 0, 255, 132, 132, 132}},
    {FLIC_PIXELS_RGB565,
     {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0x10, 0x84},  // words F800, 07E0, 001F, 8410
     {255, 0, 0, 0, 255, 0, 0, 0, 255, 132, 130, 132}},
    {FLIC_PIXELS_BGR24,
     {0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0x10, 0x20, 0x30},  // blue, green, red in each
     {255, 0, 0, 0, 255, 0, 0, 0, 255, 0x30, 0x20, 0x10}},
};

TEST(WebDeep, KnownPixelWordsGiveTheirColours) {
    for (const DeepFormat& format : DEEP_FORMATS) {
        SCOPED_TRACE(format.name);
        const KnownPixels* known = nullptr;
        for (const KnownPixels& k : KNOWN_PIXELS) {
            if (k.format == format.pixels) known = &k;
        }
        ASSERT_NE(known, nullptr);
        const FixtureBytes file = deep_file(
            4, 1, format.depth, {fixture_frame({deep_chunk(FLC_DTA_COPY, known->pixels)})}, format.magic);
        ASSERT_EQ(web_anim_load(file.data(), static_cast<int32_t>(file.size())), ERR_OK);
        EXPECT_EQ(picture_rgb(4, 1), known->rgb);
    }
}

}  // namespace
