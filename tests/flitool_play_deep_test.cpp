// SPDX-License-Identifier: MIT
// Deep-colour FLC files in flitool: the player and the video export show
// them through the library's RGB view, and the player's screenshots hold
// that RGB picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "anim/flic_reader.h"
#include "anim/flic_rgb.h"
#include "tests/deep_flc_fixture.h"
#include "tests/media_fixture.h"
#include "tests/program_run.h"
#include "tools/media/png_io.h"
#include "tools/play/play_screenshot.h"

namespace {

namespace fs = std::filesystem;

// Three frames of the test sequence: a run-length picture, then deltas.
FixtureBytes sequence_file(const DeepFormat& format, int32_t width, int32_t height) {
    std::vector<FixtureBytes> records;
    // shown is the picture a player would have on screen so far. The first record codes it whole,
    // so decoding needs nothing before it.
    DeepImage shown = deep_test_image(width, height, format.bytes_per_pixel, 0);
    records.push_back(fixture_frame(
        {deep_chunk(FLC_DTA_BRUN, deep_brun_payload(shown.bytes, width, height, format.bytes_per_pixel))}));
    for (int k = 1; k < 3; ++k) {
        const DeepImage next = deep_test_image(width, height, format.bytes_per_pixel, k);
        // A delta holds only the change from shown to next, so it decodes correctly only on top of
        // the record before it.
        records.push_back(fixture_frame({deep_chunk(FLC_DELTA, deep_delta_payload(shown, next))}));
        // Without this step the third record would be coded against the first picture, while a
        // reader would apply it to the second.
        shown = next;
    }
    return deep_file(width, height, format.depth, records, format.magic);
}

class PlayDeep : public ::testing::Test {
protected:
    // googletest builds a new fixture object for each test, so each one gets its own folder and
    // removes it with everything inside.
    void SetUp() override { dir_ = fixture_temp_dir(); }
    void TearDown() override { fs::remove_all(dir_); }
    std::string dir_;
};

// The expected pixels come from the same decoded canvas that is handed to the screenshot writer,
// so a mismatch points at the writing or reading of the PNG and not at the FLC decoding.
TEST_F(PlayDeep, ScreenshotHoldsTheRgbPicture) {
    for (const DeepFormat& format : DEEP_FORMATS) {
        const std::string path = dir_ + "/deep.flc";
        // A row of 13 pixels is 39 bytes of RGB, not a multiple of 4, so row padding slipping into
        // the picture would shift the later rows and show up in the comparison.
        ASSERT_TRUE(fixture_write_file(path, sequence_file(format, 13, 5)));
        FlicReader reader;
        ASSERT_EQ(flic_open(path.c_str(), &reader), ERR_OK);
        FlicPicture* picture = nullptr;
        ASSERT_EQ(flic_picture_alloc(&reader.info, &picture), ERR_OK);
        // Only the first record is read, the run-length one, which gives a full picture without
        // any delta.
        ASSERT_EQ(flic_read_frame(&reader, picture), ERR_OK);
        // 13 x 5 pixels at 3 bytes make 195 bytes with no gaps; row y starts at 39 * y.
        std::vector<uint8_t> want(static_cast<size_t>(13 * 5 * 3));
        for (int32_t y = 0; y < 5; ++y)
            flic_line_rgb(&picture->canvas, FLIC_VARIANT_FLC, y, &want[13 * 3 * y]);

        const std::string shot = dir_ + "/shot.png";
        std::string error;
        EXPECT_TRUE(play_screenshot_write(shot, *picture, FLIC_VARIANT_FLC, &error)) << error;
        Picture read;
        ASSERT_TRUE(png_read_picture(shot, &read, &error)) << error;
        EXPECT_EQ(read.width, 13);
        EXPECT_EQ(read.height, 5);
        EXPECT_EQ(read.rgb, want) << format.name;
        flic_picture_free(picture);
        flic_close(&reader);
    }
}

// Every record's picture through the library's RGB view.
std::vector<FixtureBytes> rgb_pictures(const std::string& path) {
    // A file that can't be opened, or a picture that can't be allocated, gives an empty list. The
    // caller's check for three pictures turns that into a test failure.
    std::vector<FixtureBytes> pictures;
    FlicReader reader;
    if (flic_open(path.c_str(), &reader) != ERR_OK) return pictures;
    FlicPicture* picture = nullptr;
    if (flic_picture_alloc(&reader.info, &picture) == ERR_OK) {
        const int32_t width = reader.info.width;
        // The loop stops at the first result other than ERR_OK, so the end of the file and a
        // damaged record look alike here; only the number of pictures tells them apart.
        while (flic_read_frame(&reader, picture) == ERR_OK) {
            FixtureBytes rgb(static_cast<size_t>(3 * width * reader.info.height));
            for (int32_t y = 0; y < reader.info.height; ++y)
                flic_line_rgb(&picture->canvas, FLIC_VARIANT_FLC, y,
                              &rgb[static_cast<size_t>(3 * width * y)]);
            // The picture is stored as a copy because the next read applies its delta to the same
            // canvas.
            pictures.push_back(rgb);
        }
        flic_picture_free(picture);
    }
    flic_close(&reader);
    return pictures;
}

// The player plays them; the video export (lossless, each pixel enlarged
// to a square block, 1200 lines in all) shows every frame as the RGB view
// gives it. The FLI files are 320 x 200, the classic reader's size, which
// must not take them.
TEST_F(PlayDeep, PlayerAndVideoExportShowThem) {
    // system returns 0 only if ffmpeg was found and ran well. Without it the player and the export
    // are still run and their exit statuses checked; only the pixel comparison is left out.
    const bool have_ffmpeg = std::system("ffmpeg -version >/dev/null 2>&1") == 0;
    for (const DeepFormat& format : DEEP_FORMATS) {
        SCOPED_TRACE(format.name);
        const bool fli = format.magic == FLI_FILE_MAGIC;
        // FLC files get 40 x 30 pixels in blocks of 40, a 1600 x 1200 video; FLI files get 320 x
        // 200 in blocks of 6, which is 1920 x 1200. Both heights divide 1200 exactly, so no block
        // is cut.
        const int32_t width = fli ? FLI_WIDTH : 40, height = fli ? FLI_HEIGHT : 30, block = 1200 / height;
        const std::string path = dir_ + "/deep" + std::to_string(format.depth) + (fli ? ".fli" : ".flc");
        ASSERT_TRUE(fixture_write_file(path, sequence_file(format, width, height)));
        const ProgramRun played = run_flitool({"play", "--window", "--fps", "50", "--loop", "1", path});
        EXPECT_EQ(played.exit_status, 0) << played.err;
        EXPECT_EQ(played.err, "");

        const std::string video = dir_ + "/deep.mkv";
        const ProgramRun exported = run_flitool({"export", path, video});
        ASSERT_EQ(exported.exit_status, 0) << exported.err;
        if (!have_ffmpeg) continue;
        // passthrough stops ffmpeg from repeating or dropping frames to even out the timing, so
        // the output size below shows how many frames the video really holds.
        const ProgramRun decoded =
            run_program({"/usr/bin/env", "ffmpeg", "-v", "quiet", "-i", video, "-fps_mode", "passthrough",
                         "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
                        {}, dir_, 60);
        const size_t frame_bytes = static_cast<size_t>(3 * width * block * height * block);
        const std::vector<FixtureBytes> want = rgb_pictures(path);
        ASSERT_EQ(want.size(), 3u);
        ASSERT_EQ(decoded.out.size(), want.size() * frame_bytes);
        for (size_t k = 0; k < want.size(); ++k) {
            FixtureBytes sampled;
            for (int32_t y = 0; y < height; ++y) {
                for (int32_t x = 0; x < width; ++x) {
                    // Takes the pixel at the centre of each block. For x = 1, y = 0 in a 40 x 30
                    // FLC that is row 20, column 60, so the offset within the frame is 3 * (20 *
                    // 1600 + 60) = 96,180.
                    const size_t at =
                        k * frame_bytes + 3 * (static_cast<size_t>(y * block + block / 2) * width * block +
                                               static_cast<size_t>(x * block + block / 2));
                    sampled.insert(sampled.end(), decoded.out.begin() + static_cast<std::ptrdiff_t>(at),
                                   decoded.out.begin() + static_cast<std::ptrdiff_t>(at + 3));
                }
            }
            // Comparing inside EXPECT_TRUE makes a failure name the frame instead of listing pixel
            // bytes.
            EXPECT_TRUE(sampled == want[k]) << "frame " << k + 1;
        }
        fs::remove(video);
    }
}

}  // namespace
