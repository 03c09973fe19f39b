// SPDX-License-Identifier: MIT
// The web page's library interface, natively: play order across passes,
// stepping back by decoding again, the chunk mix, the interval and damaged
// files.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "anim/errors.h"
#include "anim/fli_format.h"
#include "animwrite/flc_create.h"
#include "tests/fli_fixture.h"
#include "web/wasm_api.h"

namespace {

// A picture as the interface gives it: RGBA, each 6-bit level widened.
std::vector<uint8_t> rgba_of(const FixtureImage& image) {
    std::vector<uint8_t> out;
    for (uint8_t index : image.pixels) {
        for (int c = 0; c < 3; ++c) {
            const uint8_t level = image.colors[3 * index + c];
            // The two low bits repeat the level's top bits, so the ends of the range stay exact:
            // 63 gives 252 | 3 = 255, 0 stays 0, and 32 gives 128 | 2 = 130.
            out.push_back(static_cast<uint8_t>((level << 2) | (level >> 4)));
        }
        out.push_back(0xFF);
    }
    return out;
}

// Copies the picture out, so a test can keep it and compare it after later calls have changed what
// is shown. It needs a loaded file, as it reads width x height x 4 bytes through the pointer
// without checking it.
std::vector<uint8_t> shown_picture() {
    const uint8_t* rgba = web_anim_picture();
    return {rgba, rgba + static_cast<size_t>(web_anim_width()) * web_anim_height() * 4};
}

// Several tests pass a temporary that is gone once the statement ends and then go on playing, so
// they rely on the interface not needing the caller's bytes after the load.
int32_t load(const FixtureBytes& file) {
    return web_anim_load(file.data(), static_cast<int32_t>(file.size()));
}

std::vector<FixtureImage> test_images(int count) {
    std::vector<FixtureImage> images;
    for (int i = 0; i < count; ++i) images.push_back(fixture_test_image(i));
    return images;
}

TEST(WebApi, PlaysFrameOneOnceThenPassesOfTheOtherFramesAndTheRingFrame) {
    const std::vector<FixtureImage> images = test_images(3);
    ASSERT_EQ(load(fixture_animation(images, 5)), ERR_OK);
    // Sequence 1 is frame 1; each pass is frames 2, 3 and the ring frame,
    // which brings frame 1's picture back.
    const int expected_image[] = {0, 1, 2, 0, 1, 2, 0, 1};
    // Eight sequences cover frame 1, two whole passes of three records and the start of a third
    // pass, so a slip at either wrap would show.
    for (uint32_t sequence = 1; sequence <= std::size(expected_image); ++sequence) {
        // The load itself already shows sequence 1; stepping before the first check would put
        // every picture one off.
        if (sequence > 1) {
            ASSERT_EQ(web_anim_next(), ERR_OK) << sequence;
        }
        EXPECT_EQ(web_anim_shown(), sequence);
        EXPECT_EQ(shown_picture(), rgba_of(images[expected_image[sequence - 1]])) << "sequence " << sequence;
    }
}

TEST(WebApi, AFileWithoutARingFrameEndsItsFirstPassTooShort) {
    const std::vector<FixtureImage> images = test_images(3);
    // The last argument leaves out the ring frame. Two steps reach frames 2 and 3, and the third
    // finds no record to read.
    ASSERT_EQ(load(fixture_animation(images, 5, FixturePixelChunk::LC, false)), ERR_OK);
    EXPECT_EQ(web_anim_next(), ERR_OK);
    EXPECT_EQ(web_anim_next(), ERR_OK);
    EXPECT_EQ(web_anim_next(), ERR_SHORT_FILE);
    // The failed step leaves frame 3's picture on show.
    EXPECT_EQ(shown_picture(), rgba_of(images[2]));
}

TEST(WebApi, SeekingShowsWhatPlayingThatFarShows) {
    // A ring frame that does not bring frame 1 back: every pass starts from
    // another picture, so only decoding again from the start gets it right.
    const std::vector<FixtureImage> images = test_images(3);
    // The header counts 2 frames but three records follow, the third being the ring frame. It
    // leads to image 2 instead of back to image 0, so frame 2's delta lands on a different picture
    // in the second pass.
    const FixtureBytes file = fixture_file(
        2, 5,
        {fixture_frame({fixture_chunk(FLI_COLOR, fixture_color_full(images[0].colors)),
                        fixture_chunk(FLI_BRUN, fixture_brun(images[0].pixels), true)}),
         fixture_frame({fixture_chunk(FLI_LC, fixture_lc(images[0].pixels, images[1].pixels), true)}),
         fixture_frame({fixture_chunk(FLI_LC, fixture_lc(images[1].pixels, images[2].pixels), true)})});
    ASSERT_EQ(load(file), ERR_OK);
    // Entry n holds sequence n + 1: the load gives entry 0 and the six steps below give entries 1
    // to 6.
    std::vector<std::vector<uint8_t>> played{shown_picture()};
    for (int n = 0; n < 6; ++n) {
        ASSERT_EQ(web_anim_next(), ERR_OK);
        played.push_back(shown_picture());
    }
    // Both entries come from frame 2's record, in the second and first pass. Were they equal, a
    // seek that only found the place within a pass would go unnoticed.
    ASSERT_NE(played[3], played[1]) << "the fixture's second pass should differ from its first";
    // The order mixes steps back and forward, across passes and to the very first picture,
    // starting from sequence 7, where play stopped.
    for (uint32_t sequence : {5u, 2u, 7u, 1u, 4u}) {
        ASSERT_EQ(web_anim_seek(sequence), ERR_OK);
        EXPECT_EQ(web_anim_shown(), sequence);
        EXPECT_EQ(shown_picture(), played[sequence - 1]) << "sequence " << sequence;
    }
    // Play goes on from where the seek left it.
    ASSERT_EQ(web_anim_seek(3), ERR_OK);
    ASSERT_EQ(web_anim_next(), ERR_OK);
    EXPECT_EQ(shown_picture(), played[3]);
}

TEST(WebApi, AFileOfNoFramesKeepsItsFirstPicture) {
    const std::vector<FixtureImage> images = test_images(1);
    FixtureBytes file = fixture_animation(images, 5);
    // The count is a 16-bit word, low byte first, so both bytes are cleared. The frame records
    // stay in the file, and stepping succeeds without moving on from sequence 1.
    file[6] = 0;  // the header's frame count
    file[7] = 0;
    ASSERT_EQ(load(file), ERR_OK);
    EXPECT_EQ(web_anim_next(), ERR_OK);
    EXPECT_EQ(web_anim_shown(), 1u);
    EXPECT_EQ(shown_picture(), rgba_of(images[0]));
}

// An FLC file of `width` x `height` written by our writer: each frame a
// gradient shifted by its index, with 8-bit levels that 6 bits cannot hold.
FixtureBytes flc_file(int32_t width, int32_t height, uint32_t speed_ms, int frames,
                      std::vector<std::vector<uint8_t>>& expected_rgba) {
    std::vector<uint8_t> map(FLI_COLOR_MAP_BYTES);
    for (int i = 0; i < 256; ++i) {
        map[3 * i] = static_cast<uint8_t>(i);
        map[3 * i + 1] = static_cast<uint8_t>(255 - i);
        // The product wraps at 256: entry 100 gets 700 - 512 = 188.
        map[3 * i + 2] = static_cast<uint8_t>(i * 7);
    }
    const std::string path = fixture_temp_dir() + "/web_api.flc";
    FlcWriter writer;
    // EXPECT, not ASSERT, because GoogleTest's ASSERT macros return without a value and so cannot
    // be used in a function that returns one. A failure here is recorded and the function carries
    // on.
    EXPECT_EQ(flc_create(path.c_str(), width, height, speed_ms, &writer), ERR_OK);
    for (int f = 0; f < frames; ++f) {
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
        std::vector<uint8_t> rgba;
        for (size_t i = 0; i < pixels.size(); ++i) {
            // Column times 3, plus row, plus 17 per frame, wrapped at 256. At width 64, i = 65 is
            // column 1, row 1, so frame index 2 gives 3 + 1 + 34 = 38, whose colour is 38, 217,
            // 10.
            pixels[i] = static_cast<uint8_t>((i % width) * 3 + (i / width) + f * 17);
            rgba.insert(rgba.end(),
                        {map[3 * pixels[i]], map[3 * pixels[i] + 1], map[3 * pixels[i] + 2], 0xFF});
        }
        EXPECT_EQ(flc_write_next(&writer, pixels.data(), map.data()), ERR_OK);
        expected_rgba.push_back(rgba);
    }
    // The file has to be finished and released before it is read back below.
    EXPECT_EQ(flc_finish(&writer), ERR_OK);
    flc_release(&writer);
    FixtureBytes bytes;
    EXPECT_TRUE(fixture_read_file(path, &bytes));
    return bytes;
}

// The 5:6 pixel shape of 320 x 200 makes the picture 4:3, as 320 x 5 to 200 x 6 is 1600 to 1200.
// The other sizes have square pixels.
TEST(WebApi, PlaysFlcFilesOfAnySizeWithTheirOwnSpeedLevelsAndShape) {
    const struct {
        int32_t width;
        int32_t height;
        int32_t aspect_x;
        int32_t aspect_y;
    } cases[] = {{64, 48, 1, 1}, {321, 7, 1, 1}, {320, 200, 5, 6}};
    for (const auto& c : cases) {
        std::vector<std::vector<uint8_t>> pictures;
        ASSERT_EQ(load(flc_file(c.width, c.height, 40, 3, pictures)), ERR_OK) << c.width;
        EXPECT_EQ(web_anim_width(), c.width);
        EXPECT_EQ(web_anim_height(), c.height);
        // The ring frame is not counted, though play passes through it.
        EXPECT_EQ(web_anim_frames(), 3);
        EXPECT_EQ(web_anim_speed_in_ms(), 1);
        EXPECT_DOUBLE_EQ(web_anim_interval_seconds(), 0.040);
        EXPECT_EQ(web_anim_aspect_x(), c.aspect_x) << c.width;
        EXPECT_EQ(web_anim_aspect_y(), c.aspect_y) << c.width;
        // Frames 1 2 3, the ring frame (frame 1 again), then 2 3 of the next pass.
        const int expected_picture[] = {0, 1, 2, 0, 1, 2};
        for (uint32_t sequence = 1; sequence <= std::size(expected_picture); ++sequence) {
            if (sequence > 1) {
                ASSERT_EQ(web_anim_next(), ERR_OK);
            }
            EXPECT_EQ(shown_picture(), pictures[expected_picture[sequence - 1]])
                << c.width << " x " << c.height << ", sequence " << sequence;
        }
    }
}

// Counted by the survey after frame 1 is shown, and counted afresh for
// each file.
TEST(WebApi, CountsEveryChunkOfEveryRecordByTypeOnceSurveyed) {
    const std::vector<FixtureImage> images = test_images(2);
    const FixtureBytes file = fixture_file(
        1, 5,
        {fixture_frame({fixture_chunk(FLI_COLOR, fixture_color_full(images[0].colors)),
                        fixture_chunk(FLI_BRUN, fixture_brun(images[0].pixels), true),
                        fixture_chunk(99, {1, 2})}),
         fixture_frame({fixture_chunk(FLI_COLOR, fixture_color_delta(images[0].colors, images[1].colors)),
                        fixture_chunk(FLI_BLACK, {})})});
    // The second round shows that a load clears the counts: the first round's survey has filled
    // them, yet they must read 0 again before the next survey.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(load(file), ERR_OK);
        EXPECT_EQ(web_anim_chunk_count(-1), 0);
        EXPECT_EQ(web_anim_record_count(), 0);
        ASSERT_EQ(web_anim_survey(), ERR_OK);
        EXPECT_EQ(web_anim_record_count(), 2);
    }
    // The ring frame's record counts too, which makes two colour chunks. Type -1 asks for the
    // total, here 2 + 1 + 1 + 1 = 5, including the chunk of type 99.
    EXPECT_EQ(web_anim_chunk_count(FLI_COLOR), 2);
    EXPECT_EQ(web_anim_chunk_count(FLI_BRUN), 1);
    EXPECT_EQ(web_anim_chunk_count(FLI_BLACK), 1);
    EXPECT_EQ(web_anim_chunk_count(FLI_LC), 0);
    EXPECT_EQ(web_anim_chunk_count(99), 1);
    EXPECT_EQ(web_anim_chunk_count(-1), 5);
}

// Each speed step is 65 clock units, and the product is kept as a signed 16-bit value: 504 gives
// 32760, but 505 gives 32825, which wraps to 32825 - 65536 = -32711.
TEST(WebApi, IntervalIsTheSpeedInClockUnitsHeldIn16Bits) {
    // A 256th of the PC timer's 65536-count tick, about 0.215 ms, so speed 5 lasts 325 units,
    // about 70 ms.
    constexpr double SECONDS_PER_CLOCK_UNIT = 65536.0 / 1193182.0 / 256.0;
    const struct {
        int16_t speed;
        int32_t interval_units;
    } cases[] = {{0, 0}, {1, 65}, {5, 325}, {504, 32760}, {505, -32711}, {-1, -65}};
    const std::vector<FixtureImage> images = test_images(1);
    for (const auto& c : cases) {
        ASSERT_EQ(load(fixture_animation(images, c.speed)), ERR_OK);
        EXPECT_EQ(web_anim_speed(), c.speed);
        EXPECT_DOUBLE_EQ(web_anim_interval_seconds(), c.interval_units * SECONDS_PER_CLOCK_UNIT)
            << "speed " << c.speed;
    }
}

TEST(WebApi, DamagedFilesGiveTheReadersCodes) {
    const std::vector<FixtureImage> images = test_images(2);
    const FixtureBytes good = fixture_animation(images, 5);
    FixtureBytes not_flic = good;
    not_flic[4] = 0x34;  // magic 0xAF34
    FixtureBytes bad_frame = good;
    // A frame record opens with its 4-byte size, so its magic is at bytes 4 and 5.
    bad_frame[FLI_HEADER_BYTES + 4] = 0;  // frame magic 0x0000
    bad_frame[FLI_HEADER_BYTES + 5] = 0;
    const struct {
        const char* name;
        FixtureBytes file;
        int32_t code;
    } cases[] = {
        {"empty", {}, ERR_NOT_FLI},
        {"header only in part", FixtureBytes(good.begin(), good.begin() + 100), ERR_NOT_FLI},
        {"no FLIC magic", not_flic, ERR_NOT_FLI},
        {"frame 1 magic", bad_frame, ERR_DAMAGED},
        {"frame 1 cut", FixtureBytes(good.begin(), good.begin() + FLI_HEADER_BYTES + 40), ERR_SHORT_FILE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(load(c.file), c.code) << c.name;
        // From the second case on, a good file was loaded just before, so this also shows that a
        // failed load leaves no earlier file to play.
        EXPECT_EQ(web_anim_next(), ERR_NO_FILE) << c.name;
        EXPECT_EQ(load(good), ERR_OK) << "after " << c.name;
    }
    EXPECT_STREQ(web_error_text(ERR_DAMAGED), "File internally damaged");
}

}  // namespace
