// SPDX-License-Identifier: MIT
// The GIF images chosen for an animation's frames: none shorter than a
// browser shows, every image the frame on screen when it begins, and the
// whole as long as the animation.
#include "tools/media/gif_timing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tools/media/frame_delays.h"

namespace {

struct Image {
    uint8_t picture;
    uint16_t delay_cs;
};

// Runs the timer over frames whose pictures are single bytes.
struct TimedImages {
    std::vector<Image> images;
    int64_t dropped = 0;
};

TimedImages time_frames(const std::vector<uint8_t>& pictures, const std::vector<int64_t>& starts_cs,
                        int64_t end_cs) {
    TimedImages result;
    GifFrameTimer timer(
        [&](std::span<const uint8_t> pixels, std::span<const uint8_t> palette, uint16_t delay) {
            EXPECT_EQ(pixels.size(), 1u);
            EXPECT_EQ(palette.size(), 2u);
            result.images.push_back({pixels[0], delay});
            return true;
        });
    const uint8_t palette[2] = {7, 9};
    for (size_t k = 0; k < pictures.size(); ++k) {
        EXPECT_TRUE(timer.add(std::span<const uint8_t>(&pictures[k], 1), palette, starts_cs[k]));
    }
    EXPECT_TRUE(timer.finish(end_cs));
    EXPECT_EQ(timer.images(), static_cast<int64_t>(result.images.size()));
    EXPECT_EQ(timer.frames(), static_cast<int64_t>(pictures.size()));
    result.dropped = timer.dropped();
    return result;
}

TEST(GifFrameTimer, EveryImageIsTheFrameOnScreenWhenItBegins) {
    // FLI speeds 1 to 3 give 0.93 to 4.2 hundredths a frame; FLC speeds in milliseconds.
    struct Pace {
        int16_t speed;
        int32_t speed_ms;
    };
    for (const Pace pace : {Pace{1, 0}, Pace{2, 0}, Pace{3, 0}, Pace{5, 0}, Pace{0, 7}, Pace{0, 15},
                            Pace{0, 19}, Pace{0, 20}, Pace{0, 33}}) {
        SCOPED_TRACE(testing::Message() << "speed " << pace.speed << ", " << pace.speed_ms << " ms");
        constexpr int FRAMES = 200;
        std::vector<uint8_t> pictures;
        std::vector<int64_t> starts;
        int64_t start = 0;
        for (int k = 0; k < FRAMES; ++k) {
            pictures.push_back(static_cast<uint8_t>(k));
            starts.push_back(start);
            start += pace.speed != 0 ? frame_delay_cs(pace.speed, k) : frame_delay_cs_ms(pace.speed_ms, k);
        }
        const TimedImages timed = time_frames(pictures, starts, start);
        int64_t at = 0, shown = 0;
        for (const Image& image : timed.images) {
            ASSERT_GE(image.delay_cs, GIF_SHORTEST_DELAY_CS) << "at " << at;
            // The frame on screen at `at`: the last to start by then.
            int k = FRAMES - 1;
            while (starts[static_cast<size_t>(k)] > at) --k;
            EXPECT_EQ(image.picture, pictures[static_cast<size_t>(k)]) << "at " << at;
            at += image.delay_cs;
            ++shown;
        }
        // Only a last image shorter than any a browser shows is lengthened.
        if (timed.images.back().delay_cs == GIF_SHORTEST_DELAY_CS) {
            EXPECT_TRUE(at == start || at == start + 1) << at << " for " << start;
        } else {
            EXPECT_EQ(at, start);
        }
        EXPECT_EQ(shown + timed.dropped, FRAMES);
        // Frames 2 hundredths apart or more are all shown; faster ones give an image every 2.
        if (start >= 2 * FRAMES) {
            EXPECT_EQ(timed.dropped, 0);
        } else {
            EXPECT_GE(shown, start / 2 - 1);
        }
    }
}

TEST(GifFrameTimer, FramesThatChangeNothingLengthenTheImage) {
    struct Case {
        const char* name;
        std::vector<uint8_t> pictures;
        std::vector<int64_t> starts;
        int64_t end;
        std::vector<Image> images;
        int64_t dropped;
    };
    const std::vector<Case> cases = {
        {"runs of one picture",
         {1, 1, 1, 2, 2, 3},
         {0, 7, 14, 21, 28, 35},
         42,
         {{1, 21}, {2, 14}, {3, 7}},
         0},
        {"a change undone too soon to show", {1, 2, 1, 3}, {0, 1, 1, 5}, 9, {{1, 5}, {3, 4}}, 1},
        {"the last frame too close to the end", {1, 2, 3}, {0, 3, 4}, 6, {{1, 3}, {2, 3}}, 1},
        {"a frame on screen at the next change", {1, 2, 3}, {0, 1, 3}, 8, {{1, 2}, {2, 1 + 1}, {3, 4}}, 0},
        {"all frames at once", {1, 2, 3}, {0, 0, 0}, 0, {{3, 2}}, 2},
        {"longer than one delay holds",
         {1, 1, 2},
         {0, 40000, 70000},
         70002,
         {{1, 65535}, {1, 4465}, {2, 2}},
         0},
        {"one hundredth more than a delay holds", {1, 2}, {0, 65536}, 65538, {{1, 65533}, {1, 3}, {2, 2}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TimedImages timed = time_frames(c.pictures, c.starts, c.end);
        ASSERT_EQ(timed.images.size(), c.images.size());
        for (size_t i = 0; i < c.images.size(); ++i) {
            EXPECT_EQ(timed.images[i].picture, c.images[i].picture) << "image " << i;
            EXPECT_EQ(timed.images[i].delay_cs, c.images[i].delay_cs) << "image " << i;
        }
        EXPECT_EQ(timed.dropped, c.dropped);
    }
}

}  // namespace
