// SPDX-License-Identifier: MIT
// The play loop against the virtual clock and the headless display: which
// frames it shows, when it calls the stop test, how it paces frames and how
// it ends.
#include "anim/play.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pcsvc/pc_video.h"
#include "platform/clock/clock_testing.h"
#include "platform/display/display.h"
#include "platform/vga/vga.h"
#include "tests/fli_fixture.h"

namespace {

struct StopCall {
    int16_t frame_number;
    int16_t frame_count;
    int16_t pass_count;
    int32_t clock_units;  // the clock as the stop test returned
};

// The recording stop test: every call is kept, and `go_on` decides the answer
// from the call and how many calls its frame number has had so far.
std::vector<StopCall> calls;
std::function<bool(const StopCall&, int32_t calls_for_frame)> go_on;

int16_t recording_stop_test(int16_t frame_number, int16_t frame_count, int16_t pass_count) {
    static int32_t calls_for_frame = 0;
    calls_for_frame = !calls.empty() && calls.back().frame_number == frame_number ? calls_for_frame + 1 : 1;
    calls.push_back(StopCall{frame_number, frame_count, pass_count, 0});
    const bool answer = go_on(calls.back(), calls_for_frame);
    calls.back().clock_units = static_cast<int32_t>(clock_cycles_now() / CYCLES_PER_CLOCK_UNIT);
    return answer ? 1 : 0;
}

int32_t open_descriptors() {
    int32_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// The calls with repeats of one (frame number, count, pass) run folded into one.
std::vector<std::vector<int16_t>> distinct_calls() {
    std::vector<std::vector<int16_t>> out;
    for (const StopCall& call : calls) {
        std::vector<int16_t> key{call.frame_number, call.frame_count, call.pass_count};
        if (out.empty() || out.back() != key) out.push_back(key);
    }
    return out;
}

// The clock at the end of each frame's wait: the wait ends at the reading
// taken right after its last stop-test call, and the virtual clock moves only
// on readings (and when a test moves it), so it is the clock as that last
// call returned.
std::vector<int32_t> wait_ends() {
    std::vector<int32_t> ends;
    for (size_t i = 0; i < calls.size(); ++i) {
        if (i + 1 == calls.size() || calls[i + 1].frame_number != calls[i].frame_number) {
            ends.push_back(calls[i].clock_units);
        }
    }
    return ends;
}

std::vector<FixtureImage> test_images(int count) {
    std::vector<FixtureImage> images;
    for (int i = 0; i < count; ++i) images.push_back(fixture_test_image(i + 1));
    return images;
}

class PlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        calls.clear();
        go_on = [](const StopCall&, int32_t) { return true; };
        clock_use_virtual(1000);
        clock_virtual_set_step(1);
        display_select_backend(DISPLAY_HEADLESS);
        video_set_mode(VIDEO_MODE_13H);
        ASSERT_EQ(video_get_mode(), VIDEO_MODE_13H);
        vga_reset();
        dir_ = fixture_temp_dir();
        descriptors_before_ = open_descriptors();
    }
    void TearDown() override {
        // Every way out of the play closes the file.
        EXPECT_EQ(open_descriptors(), descriptors_before_);
        video_set_mode(VIDEO_MODE_TEXT);
        clock_use_real();
        std::filesystem::remove_all(dir_);
    }

    std::string write_file(const FixtureBytes& bytes) {
        const std::string path = dir_ + "/play.fli";
        EXPECT_TRUE(fixture_write_file(path, bytes));
        return path;
    }

    // The display memory and the DAC hold this picture and its colours.
    static bool showing(const FixtureImage& image) {
        return std::memcmp(vga_memory, image.pixels.data(), VGA_MEMORY_BYTES) == 0 &&
               std::memcmp(vga_dac(), image.colors.data(), 768) == 0;
    }

    std::string dir_;
    int32_t descriptors_before_ = 0;
};

TEST_F(PlayTest, PlaysPassesFromTheRingPosition) {
    const auto images = test_images(3);
    const std::string path = write_file(fixture_animation(images, 5));
    go_on = [](const StopCall& call, int32_t) { return call.frame_number < 8; };

    EXPECT_EQ(anim_play_until(path.c_str(), -1, recording_stop_test), ERR_OK);

    const std::vector<std::vector<int16_t>> expected{{0, 3, 0}, {1, 3, 0}, {2, 3, 0}, {3, 3, 0}, {4, 3, 1},
                                                     {5, 3, 1}, {6, 3, 1}, {7, 3, 2}, {8, 3, 2}};
    EXPECT_EQ(distinct_calls(), expected);
    // Eight frames shown: 1 2 3, ring (the first picture) 2 3, ring 2.
    EXPECT_TRUE(showing(images[1]));
}

TEST_F(PlayTest, PlayOnceShowsEveryFrameOnceAndStopsAtTheRingFramesWait) {
    const auto images = test_images(4);
    const std::string path = write_file(fixture_animation(images, 1));
    go_on = [](const StopCall& call, int32_t) {
        return play_once_test(call.frame_number, call.frame_count, call.pass_count) != 0;
    };

    EXPECT_EQ(anim_play_until(path.c_str(), -1, recording_stop_test), ERR_OK);
    const std::vector<std::vector<int16_t>> expected{{0, 4, 0}, {1, 4, 0}, {2, 4, 0}, {3, 4, 0}, {4, 4, 0}};
    EXPECT_EQ(distinct_calls(), expected);
    EXPECT_TRUE(showing(images[3]));

    vga_reset();
    EXPECT_EQ(anim_play_once(path.c_str()), ERR_OK);
    EXPECT_TRUE(showing(images[3]));
}

TEST(PlayOnceTest, ComparesFrameNumberAndCountAsSigned) {
    struct Case {
        int16_t frame_number;
        int16_t frame_count;
        int16_t expected;
    };
    const Case cases[] = {
        {0, 3, 1}, {2, 3, 1}, {3, 3, 0}, {4, 3, 0}, {-1, 3, 1}, {0, 0, 0}, {5, -5, 0}, {-32768, -32767, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(play_once_test(c.frame_number, c.frame_count, 7), c.expected)
            << c.frame_number << " of " << c.frame_count;
    }
}

// Frames are paced from the end of one wait to the end of the next.
TEST_F(PlayTest, IntervalComesFromTheSpeedInClockUnits) {
    static constexpr int32_t LATE_UNITS = 50000;
    struct Case {
        int16_t header_speed;
        int16_t speed_argument;
        int32_t interval_units;  // 0: no waiting at all
    };
    const Case cases[] = {
        {5, -1, 325},
        {2, -1, 130},
        {5, 2, 130},
        {5, 0, 0},
        {-3, -1, 0},
        // Beyond 504 the interval no longer fits 16 bits; it keeps its true length.
        {5, 600, 39000},
    };
    const auto images = test_images(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "header speed " << c.header_speed << ", argument " << c.speed_argument);
        calls.clear();
        // Every case starts at one place in the refresh, where showing the
        // first frame waits for the next retrace.
        clock_use_virtual(1000);
        clock_virtual_set_step(1);
        const std::string path = write_file(fixture_animation(images, c.header_speed));
        // The wait before the fourth frame is held up far beyond its deadline:
        // the next deadline counts from when that wait really ended.
        go_on = [](const StopCall& call, int32_t calls_for_frame) {
            if (call.frame_number == 3 && calls_for_frame == 1) clock_virtual_advance(LATE_UNITS);
            return call.frame_number < 6;
        };

        ASSERT_EQ(anim_play_until(path.c_str(), c.speed_argument, recording_stop_test), ERR_OK);

        const std::vector<int32_t> ends = wait_ends();
        ASSERT_EQ(ends.size(), 7u);  // frame numbers 0 to 6; the wait of 6 never ends
        EXPECT_GE(ends[3] - ends[2], std::max(c.interval_units, LATE_UNITS));
        if (c.interval_units > 0) {
            // The first wait counts from the reading taken just after the first
            // frame was shown: one unit (that reading's step) before the stop
            // test is first asked about frame 1.
            const auto first_wait = std::find_if(calls.begin(), calls.end(),
                                                 [](const StopCall& call) { return call.frame_number == 1; });
            ASSERT_NE(first_wait, calls.end());
            EXPECT_GT(first_wait->clock_units, ends[0] + 1) << "showing the first frame took no time";
            EXPECT_EQ(ends[1] - (first_wait->clock_units - 1), c.interval_units);
            for (size_t frame : {2, 4, 5}) {
                EXPECT_EQ(ends[frame] - ends[frame - 1], c.interval_units) << "frame number " << frame;
            }
        }
        if (c.interval_units == 0) {
            // The stop test still runs once before every frame.
            for (int16_t frame = 1; frame < 6; ++frame) {
                EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                                        [frame](const StopCall& call) { return call.frame_number == frame; }),
                          1)
                    << "frame number " << frame;
            }
        }
    }
}

TEST_F(PlayTest, StopAtTheFirstCallShowsNothing) {
    const std::string path = write_file(fixture_animation(test_images(3), 5));
    std::memset(vga_memory, 0x5A, VGA_MEMORY_BYTES);
    go_on = [](const StopCall&, int32_t) { return false; };

    EXPECT_EQ(anim_play_until(path.c_str(), -1, recording_stop_test), ERR_OK);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(distinct_calls()[0], (std::vector<int16_t>{0, 3, 0}));
    for (int32_t i = 0; i < VGA_MEMORY_BYTES; ++i) ASSERT_EQ(vga_memory[i], 0x5A) << "pixel " << i;
}

TEST_F(PlayTest, StopDuringAWaitLeavesTheAwaitedFrameUnshown) {
    const auto images = test_images(3);
    const std::string path = write_file(fixture_animation(images, 5));
    go_on = [](const StopCall& call, int32_t calls_for_frame) {
        return !(call.frame_number == 2 && calls_for_frame == 10);
    };

    EXPECT_EQ(anim_play_until(path.c_str(), -1, recording_stop_test), ERR_OK);
    EXPECT_EQ(calls.back().frame_number, 2);
    EXPECT_TRUE(showing(images[1]));
}

TEST_F(PlayTest, FileWithoutRingFrameEndsShortAfterItsLastFrame) {
    const auto images = test_images(3);
    const std::string path = write_file(fixture_animation(images, 1, FixturePixelChunk::LC, false));

    EXPECT_EQ(anim_play_until(path.c_str(), -1, recording_stop_test), ERR_SHORT_FILE);
    EXPECT_EQ(distinct_calls().back(), (std::vector<int16_t>{3, 3, 0}));
    EXPECT_TRUE(showing(images[2]));
}

TEST_F(PlayTest, DamageMetInTheThirdPassEndsThePlay) {
    const auto images = test_images(3);
    const FixtureBytes file = fixture_animation(images, 1);
    const std::string path = write_file(file);
    // The second frame record begins after the header and the first record.
    uint32_t first_size = 0;
    std::memcpy(&first_size, &file[128], 4);
    static uint32_t second_magic_offset;
    second_magic_offset = 128 + first_size + 4;
    static std::string damaged_path;
    damaged_path = path;
    go_on = [](const StopCall& call, int32_t) {
        if (call.pass_count == 2) {
            FixtureBytes bytes;
            if (fixture_read_file(damaged_path, &bytes) && bytes[second_magic_offset] == 0xFA) {
                bytes[second_magic_offset] = 0;
                fixture_write_file(damaged_path, bytes);
            }
        }
        return true;
    };

    EXPECT_EQ(anim_play_until(path.c_str(), -1, recording_stop_test), ERR_DAMAGED);
    EXPECT_EQ(distinct_calls().back(), (std::vector<int16_t>{7, 3, 2}));
    // The last frame shown was the ring frame, which brings back the first picture.
    EXPECT_TRUE(showing(images[0]));
}

TEST_F(PlayTest, OneFrameFileShowsItsRingFrameOncePerPass) {
    const auto images = test_images(1);
    const std::string path = write_file(fixture_animation(images, 1));
    go_on = [](const StopCall& call, int32_t) { return call.frame_number < 4; };

    EXPECT_EQ(anim_play_until(path.c_str(), -1, recording_stop_test), ERR_OK);
    const std::vector<std::vector<int16_t>> expected{{0, 1, 0}, {1, 1, 0}, {2, 1, 1}, {3, 1, 2}, {4, 1, 3}};
    EXPECT_EQ(distinct_calls(), expected);
    EXPECT_TRUE(showing(images[0]));
}

TEST_F(PlayTest, HeaderOfNoFramesKeepsAskingTheStopTest) {
    const auto images = test_images(2);
    FixtureBytes file = fixture_animation(images, 1);
    file[6] = 0;  // frames
    file[7] = 0;
    const std::string path = write_file(file);
    go_on = [](const StopCall&, int32_t) { return calls.size() < 50; };

    EXPECT_EQ(anim_play_until(path.c_str(), -1, recording_stop_test), ERR_OK);
    EXPECT_EQ(calls.size(), 50u);
    for (const StopCall& call : calls) {
        EXPECT_EQ(call.frame_count, 0);
        EXPECT_LE(call.frame_number, 1);
    }
    EXPECT_TRUE(showing(images[0]));
}

TEST_F(PlayTest, FilesThatDoNotOpenReturnTheOpenCodeWithoutAStopTest) {
    EXPECT_EQ(anim_play_until((dir_ + "/missing.fli").c_str(), -1, recording_stop_test), ERR_NO_FILE);
    const std::string path = write_file(FixtureBytes(200, 0x11));
    EXPECT_EQ(anim_play_until(path.c_str(), -1, recording_stop_test), ERR_NOT_FLI);
    EXPECT_TRUE(calls.empty());
}

TEST_F(PlayTest, FirstFrameThatFailsEndsThePlayWithItsCode) {
    struct Case {
        const char* what;
        FixtureBytes record;
        ErrCode expected;
    };
    const Case cases[] = {
        {"bad magic", fixture_frame_header(16, 0, 0x1234), ERR_DAMAGED},
        {"body past the end", fixture_frame_header(1000, 1), ERR_SHORT_FILE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        const std::string path = write_file(fixture_file(2, 1, {c.record}));
        EXPECT_EQ(anim_play_until(path.c_str(), -1, recording_stop_test), c.expected);
        EXPECT_EQ(calls.size(), 1u);
    }
}

}  // namespace
