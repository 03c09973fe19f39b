// SPDX-License-Identifier: MIT
// The export's frame schedule against the real play loop: the loop runs
// under the virtual clock with a stop test that says stop once the voice's
// time has passed, and the frames it shows, their records and the instants
// they are shown at are the ones the schedule gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "anim/play.h"
#include "pcsvc/pc_video.h"
#include "platform/clock/clock_testing.h"
#include "platform/display/display.h"
#include "platform/vga/vga.h"
#include "tests/fli_fixture.h"
#include "tools/video/video_schedule.h"

namespace {

struct Shown {
    int image;       // which fixture image the display holds
    int64_t cycles;  // after the first frame
};

// What the loop shows, seen from its stop test. Clock values are in units:
// each reading moves the virtual clock one unit on, so the first call after
// the reading that followed frame 1 sees that reading plus one, and every
// call in a wait sees the value the reading after it returns. At the first
// call after a frame the display holds it, and it was shown at the reading
// that ended the wait before it: the value the last call of that wait saw.
struct Observer {
    std::vector<FixtureImage> images;
    int64_t stop_samples = 0;
    int64_t rate_hz = 0;
    std::vector<Shown> shown;
    int16_t last_frame_number = 0;
    int64_t first_units = 0;
    int64_t wait_end_units = 0;
};
Observer observer;

int find_image() {
    for (size_t i = 0; i < observer.images.size(); ++i) {
        if (std::memcmp(vga_memory, observer.images[i].pixels.data(), VGA_MEMORY_BYTES) == 0 &&
            std::memcmp(vga_dac(), observer.images[i].colors.data(), 768) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int16_t voice_stop_test(int16_t frame_number, int16_t, int16_t) {
    const int64_t units = clock_cycles_now() / CYCLES_PER_CLOCK_UNIT;
    if (frame_number == 0) return observer.stop_samples > 0 ? 1 : 0;
    if (frame_number != observer.last_frame_number) {
        if (frame_number == 1) observer.first_units = units - 1;
        const int64_t shown_units = frame_number == 1 ? observer.first_units : observer.wait_end_units;
        observer.shown.push_back(
            {find_image(), (shown_units - observer.first_units) * CYCLES_PER_CLOCK_UNIT});
        observer.last_frame_number = frame_number;
    }
    observer.wait_end_units = units;
    // The voice has ended once stop_samples / rate_hz seconds have passed
    // since the first frame.
    const int64_t elapsed_cycles = (units - observer.first_units) * CYCLES_PER_CLOCK_UNIT;
    return elapsed_cycles * observer.rate_hz < observer.stop_samples * TIMER_HZ ? 1 : 0;
}

class VideoScheduleTest : public ::testing::Test {
protected:
    void SetUp() override {
        display_select_backend(DISPLAY_HEADLESS);
        video_set_mode(VIDEO_MODE_13H);
        dir_ = fixture_temp_dir();
    }
    void TearDown() override {
        video_set_mode(VIDEO_MODE_TEXT);
        clock_use_real();
        std::filesystem::remove_all(dir_);
    }
    std::string dir_;
};

TEST_F(VideoScheduleTest, MatchesThePlayLoopUnderTheVirtualClock) {
    struct Case {
        int frames;
        int16_t speed;
        int64_t stop_samples;
        int64_t rate_hz;
    };
    const Case cases[] = {
        {3, 5, 48000, 48000},  // several passes, stopping inside a wait
        {4, 2, 96000, 48000},  // a short interval over many passes
        {1, 7, 20000, 48000},  // one frame: every pass is the ring frame alone
        {5, 3, 1, 48000},      // over before the second frame
        // At the timer's own rate a voice can end exactly at a frame's
        // instant, here the fifth's (4 x 260 units of 256 cycles): the stop
        // test comes first, so that frame is not shown; one cycle later it is.
        {3, 4, 4 * 260 * 256, TIMER_HZ},
        {3, 4, 4 * 260 * 256 + 1, TIMER_HZ},
        {2, 600, 48000 * 30, 48000},  // an interval beyond 16 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames at speed " << c.speed << ", stop at "
                                        << c.stop_samples << " / " << c.rate_hz << " s");
        observer = Observer{};
        for (int i = 0; i < c.frames; ++i) observer.images.push_back(fixture_test_image(i + 1));
        observer.stop_samples = c.stop_samples;
        observer.rate_hz = c.rate_hz;
        const std::string path = dir_ + "/schedule.fli";
        ASSERT_TRUE(fixture_write_file(path, fixture_animation(observer.images, c.speed)));
        vga_reset();
        clock_use_virtual(1000);
        clock_virtual_set_step(1);

        ASSERT_EQ(anim_play_until(path.c_str(), -1, voice_stop_test), ERR_OK);

        const VideoSchedule schedule = video_schedule_for(static_cast<uint16_t>(c.frames), c.speed);
        const int64_t count = video_schedule_frames_before(schedule, c.stop_samples, c.rate_hz);
        ASSERT_EQ(static_cast<int64_t>(observer.shown.size()), count);
        for (int64_t k = 0; k < count; ++k) {
            const int record = video_schedule_record(schedule, k);
            // The ring frame brings back the first picture.
            const int image = record == c.frames ? 0 : record;
            EXPECT_EQ(observer.shown[k].image, image) << "frame " << k;
            EXPECT_EQ(observer.shown[k].cycles, video_schedule_instant_cycles(schedule, k)) << "frame " << k;
        }
    }
}

TEST(VideoSchedulePasses, PlayingOnceShowsEachFrameOnceAndStopsAtTheRingFrame) {
    const VideoSchedule schedule = video_schedule_for(4, 5);
    EXPECT_EQ(video_schedule_frames_in_passes(schedule, 1), 4);
    EXPECT_EQ(video_schedule_frames_in_passes(schedule, 3), 12);
    // Frame 5 of a longer play is the ring frame, frame 6 the second record again.
    EXPECT_EQ(video_schedule_record(schedule, 4), 4);
    EXPECT_EQ(video_schedule_record(schedule, 5), 1);
    EXPECT_FALSE(video_schedule_usable(video_schedule_for(4, 0)));
    EXPECT_FALSE(video_schedule_usable(video_schedule_for(4, -2)));
    EXPECT_FALSE(video_schedule_usable(video_schedule_for(0, 5)));
}

// A millisecond speed: frame k is due at k x speed ms, which is rarely a
// whole cycle. Each instant is the nearest cycle, found again from the
// instant alone (a replayed pass relies on it), and a voice that stops at a
// frame's exact instant stops before that frame.
TEST(VideoScheduleMilliseconds, InstantsAreTheNearestCycleWithNothingAddedUp) {
    const int32_t speeds_ms[] = {1, 33, 37, 40, 1000, 65535};
    const int64_t shown[] = {0, 1, 2, 3, 7, 999, 18000, 1000003};
    for (const int32_t speed_ms : speeds_ms) {
        const VideoSchedule schedule = video_schedule_for_ms(5, speed_ms);
        ASSERT_TRUE(video_schedule_usable(schedule));
        for (const int64_t k : shown) {
            SCOPED_TRACE(testing::Message() << speed_ms << " ms, frame " << k);
            const int64_t cycles = video_schedule_instant_cycles(schedule, k);
            const long double exact = static_cast<long double>(k) * speed_ms * TIMER_HZ / 1000.0L;
            EXPECT_LE(std::fabs(static_cast<long double>(cycles) - exact), 0.5L);
            EXPECT_EQ(video_schedule_shown_at(schedule, cycles), k);
            const int64_t at_frame_samples = k * speed_ms * 48;  // k x speed ms at 48 kHz
            EXPECT_EQ(video_schedule_frames_before(schedule, at_frame_samples, 48000), k);
            EXPECT_EQ(video_schedule_frames_before(schedule, at_frame_samples + 1, 48000), k + 1);
        }
    }
    EXPECT_FALSE(video_schedule_usable(video_schedule_for_ms(5, 0)));
}

}  // namespace
