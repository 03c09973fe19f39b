// Deep-colour FLC files in flitool: the player shows them and its
// screenshots hold their RGB picture; the video export, which draws through
// a colour map, refuses them with the reader's message for the depth.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "anim/flic_reader.h"
#include "anim/flic_rgb.h"
#include "tests/deep_flc_fixture.h"
#include "tests/media_fixture.h"
#include "tools/media/png_io.h"
#include "tools/play/play_screenshot.h"

namespace {

namespace fs = std::filesystem;

// Three frames of the test sequence: a run-length picture, then deltas.
FixtureBytes sequence_file(const DeepFormat& format, int32_t width, int32_t height) {
    std::vector<FixtureBytes> records;
    // The picture as it stands after the records made so far. A delta holds only the change from
    // one picture to the next, so each one has to be built against this.
    DeepImage shown = deep_test_image(width, height, format.bytes_per_pixel, 0);
    records.push_back(fixture_frame(
        {deep_chunk(FLC_DTA_BRUN, deep_brun_payload(shown.bytes, width, height, format.bytes_per_pixel))}));
    for (int k = 1; k < 3; ++k) {
        const DeepImage next = deep_test_image(width, height, format.bytes_per_pixel, k);
        records.push_back(fixture_frame({deep_chunk(FLC_DELTA, deep_delta_payload(shown, next))}));
        // Without this step the record for k = 2 would be coded against picture 0, while a reader
        // applying it already holds picture 1.
        shown = next;
    }
    return deep_file(width, height, format.depth, records);
}

// Each test gets its own temporary directory, removed with everything in it afterwards, so the
// tests can reuse plain file names.
class PlayDeep : public ::testing::Test {
protected:
    void SetUp() override { dir_ = fixture_temp_dir(); }
    void TearDown() override { fs::remove_all(dir_); }
    std::string dir_;
};

TEST_F(PlayDeep, ScreenshotHoldsTheRgbPicture) {
    for (const DeepFormat& format : DEEP_FORMATS) {
        const std::string path = dir_ + "/deep.flc";
        ASSERT_TRUE(fixture_write_file(path, sequence_file(format, 13, 5)));
        FlicReader reader;
        ASSERT_EQ(flic_open(path.c_str(), &reader), ERR_OK);
        FlicPicture* picture = nullptr;
        ASSERT_EQ(flic_picture_alloc(&reader.info, &picture), ERR_OK);
        // One read gives the run-length picture; the two deltas in the file are not reached in
        // this test.
        ASSERT_EQ(flic_read_frame(&reader, picture), ERR_OK);
        // Three bytes a pixel with no padding between rows: a row is 39 bytes, so row 4 starts at
        // 156 and ends at 195, the size of the buffer.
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
        // The expected bytes come from the same canvas through flic_line_rgb, so this checks that
        // the screenshot agrees with that conversion, not that the colours match fixed values.
        EXPECT_EQ(read.rgb, want) << "depth " << format.depth;
        flic_picture_free(picture);
        flic_close(&reader);
    }
}

TEST_F(PlayDeep, PlayerShowsThemAndVideoExportRefusesThem) {
    for (const DeepFormat& format : DEEP_FORMATS) {
        SCOPED_TRACE(format.depth);
        const std::string path = dir_ + "/deep" + std::to_string(format.depth) + ".flc";
        ASSERT_TRUE(fixture_write_file(path, sequence_file(format, 40, 30)));
        const ProgramRun played = run_flitool({"play", "--window", "--loop", "1", path});
        EXPECT_EQ(played.exit_status, 0) << played.err;
        EXPECT_EQ(played.err, "");

        const std::string video = dir_ + "/deep.mp4";
        const ProgramRun exported = run_flitool({"export", path, video});
        EXPECT_EQ(exported.exit_status, 1);
        // A search, not an equality test, so other text around the path and message is allowed.
        EXPECT_NE(exported.err.find(path + ": " + flic_error_text(FLIC_ERR_DEPTH)), std::string::npos)
            << exported.err;
        // All depths share this output name, so a file left by one would also fail the check for
        // the next.
        EXPECT_FALSE(fs::exists(video));
    }
}

}  // namespace
