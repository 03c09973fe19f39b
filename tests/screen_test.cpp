// SPDX-License-Identifier: MIT
#include "anim/screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "pcsvc/block_ops_testing.h"
#include "pcsvc/pc_video.h"

namespace {

// Puts the allocation seam back and checks for leaks after every test.
class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override { live_before_ = far_alloc_live_blocks(); }
    void TearDown() override {
        // An ASSERT can leave a test while requests are still set to fail; resetting here keeps
        // that from reaching the next test.
        far_alloc_fail_after(-1);
        EXPECT_EQ(far_alloc_live_blocks(), live_before_);
    }
    // The baseline makes the check a difference, so blocks that were live before the test are not
    // counted as its leaks.
    int32_t live_before_ = 0;
};

void fill_pattern(uint8_t* p, int32_t n, uint8_t salt) {
    // The cast wraps modulo 256. As 7 is odd, the values repeat only every 256 bytes, and
    // different salts differ at every position.
    for (int32_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(i * 7 + salt);
}

TEST_F(ScreenTest, AllocFullMakesAnAlignedScreenInsideItsBlock) {
    Screen* s = screen_alloc_full();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->aux0, 0);
    EXPECT_EQ(s->aux1, 0);
    EXPECT_EQ(s->width, 320);
    EXPECT_EQ(s->height, 200);
    EXPECT_EQ(s->bytes_per_row, 320);
    EXPECT_EQ(s->pixel_count, 64000);
    EXPECT_NE(s->color_map, nullptr);
    auto block = reinterpret_cast<uintptr_t>(s->pixel_block);
    auto pixels = reinterpret_cast<uintptr_t>(s->pixels);
    EXPECT_EQ(pixels % 16, 0u);
    // The first boundary after the block's start, never the start itself.
    EXPECT_GT(pixels, block);
    // The shift is thus 1 to 16 bytes: a block that already lies on a boundary moves by the full
    // 16, which is why 16 spare bytes are needed.
    EXPECT_LE(pixels - block, 16u);
    EXPECT_LE(pixels + 64000, block + 64000 + 16);
    // Every pixel byte and colour byte is writable (AddressSanitizer checks).
    fill_pattern(s->pixels, 64000, 1);
    fill_pattern(s->color_map, 768, 2);
    screen_free(s);
}

TEST_F(ScreenTest, AllocKeepsAuxValuesAndSize) {
    Screen* s = screen_alloc(-3, 1234, 17, 9);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->aux0, -3);
    EXPECT_EQ(s->aux1, 1234);
    EXPECT_EQ(s->width, 17);
    EXPECT_EQ(s->height, 9);
    EXPECT_EQ(s->bytes_per_row, 17);
    EXPECT_EQ(s->pixel_count, 153);
    fill_pattern(s->pixels, s->pixel_count, 3);
    screen_free(s);
}

TEST_F(ScreenTest, AllocRefusesAreasThatDoNotFitOneBlock) {
    struct Size {
        int16_t width, height;
        bool fits;
    };
    // A size fits when its pixel count plus 16 is at most 65,535. 32767 x 2 is 65,534 and fails
    // only through the 16 extra bytes. Negative sides are refused, while a zero width is accepted
    // as a screen of no pixels.
    const Size sizes[] = {
        {320, 204, true},   // 65,280 + 16 bytes
        {255, 257, false},  // 65,535 + 16
        {32767, 2, false}, {-320, 200, false}, {320, -200, false}, {0, 200, true},
    };
    for (const Size& size : sizes) {
        Screen* s = screen_alloc(0, 0, size.width, size.height);
        EXPECT_EQ(s != nullptr, size.fits) << size.width << " x " << size.height;
        if (s != nullptr) {
            EXPECT_LE(s->pixel_count + 16, 65535);
        }
        screen_free(s);
    }
}

TEST_F(ScreenTest, AllocFailureAtEachStepLeavesNothingAllocated) {
    // The record, the pixel block and the colour map are the three requests.
    for (int32_t successes = 0; successes < 3; ++successes) {
        // The argument is how many requests still succeed before one fails, so 0 refuses the first
        // and 2 refuses the third.
        far_alloc_fail_after(successes);
        EXPECT_EQ(screen_alloc_full(), nullptr) << "failing after " << successes;
        far_alloc_fail_after(-1);
        EXPECT_EQ(far_alloc_live_blocks(), live_before_) << "failing after " << successes;
    }
    // Three successes are enough for a whole screen, which shows that the loop above covered every
    // request.
    far_alloc_fail_after(3);
    Screen* s = screen_alloc_full();
    EXPECT_NE(s, nullptr);
    far_alloc_fail_after(-1);
    screen_free(s);
}

TEST_F(ScreenTest, FreeOfNoneDoesNothing) {
    screen_free(nullptr);
    EXPECT_EQ(far_alloc_live_blocks(), live_before_);
}

TEST_F(ScreenTest, ClearZeroesPixelsAndKeepsColours) {
    Screen* s = screen_alloc_full();
    ASSERT_NE(s, nullptr);
    fill_pattern(s->pixels, 64000, 9);
    fill_pattern(s->color_map, 768, 4);
    // A separate copy taken before the clear; comparing the map with itself afterwards would prove
    // nothing.
    std::vector<uint8_t> colors(s->color_map, s->color_map + 768);
    screen_clear(s);
    EXPECT_EQ(std::vector<uint8_t>(s->pixels, s->pixels + 64000), std::vector<uint8_t>(64000, 0));
    EXPECT_EQ(std::vector<uint8_t>(s->color_map, s->color_map + 768), colors);
    screen_free(s);
}

TEST_F(ScreenTest, CopyMakesPixelsAndColoursEqual) {
    Screen* a = screen_alloc_full();
    Screen* b = screen_alloc_full();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    fill_pattern(a->pixels, 64000, 5);
    fill_pattern(a->color_map, 768, 6);
    // The target starts with other salts, so equality afterwards can only come from the copy.
    fill_pattern(b->pixels, 64000, 50);
    fill_pattern(b->color_map, 768, 60);
    screen_copy(a, b);
    EXPECT_EQ(std::vector<uint8_t>(b->pixels, b->pixels + 64000),
              std::vector<uint8_t>(a->pixels, a->pixels + 64000));
    EXPECT_EQ(std::vector<uint8_t>(b->color_map, b->color_map + 768),
              std::vector<uint8_t>(a->color_map, a->color_map + 768));
    screen_free(a);
    screen_free(b);
}

TEST_F(ScreenTest, CopyAndClearOfAnOddSizedScreenLeaveTheLastByte) {
    // Both work in whole 16-bit words.
    Screen* a = screen_alloc(0, 0, 3, 3);
    Screen* b = screen_alloc(0, 0, 3, 3);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Nine pixels are four words and one byte. Index 8 of b therefore keeps its own 8 * 7 + 100 =
    // 156 through both the copy and the clear.
    fill_pattern(a->pixels, 9, 1);
    fill_pattern(b->pixels, 9, 100);
    screen_copy(a, b);
    EXPECT_EQ(std::vector<uint8_t>(b->pixels, b->pixels + 8), std::vector<uint8_t>(a->pixels, a->pixels + 8));
    EXPECT_EQ(b->pixels[8], static_cast<uint8_t>(8 * 7 + 100));
    screen_clear(b);
    EXPECT_EQ(std::vector<uint8_t>(b->pixels, b->pixels + 8), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(b->pixels[8], static_cast<uint8_t>(8 * 7 + 100));
    screen_free(a);
    screen_free(b);
}

TEST(DisplayScreen, IsTheModeThirteenMemoryWithTheDisplayMap) {
    EXPECT_EQ(display_screen.aux0, 0);
    EXPECT_EQ(display_screen.aux1, 0);
    EXPECT_EQ(display_screen.width, 320);
    EXPECT_EQ(display_screen.height, 200);
    EXPECT_EQ(display_screen.bytes_per_row, 320);
    EXPECT_EQ(display_screen.pixel_count, 64000);
    EXPECT_EQ(display_screen.pixels, vga_memory);
    EXPECT_EQ(display_screen.color_map, display_color_map);
    EXPECT_EQ(display_screen.pixel_block, nullptr);
}

// The six levels that the colour wheels and the greys after them stand on:
// 3 to 63 in steps of 12.
constexpr int GRID_LEVELS = 6;
int grid_level(int k) {
    return 3 + 12 * k;
}

std::vector<int> color_entry(int i) {
    return {display_color_map[3 * i], display_color_map[3 * i + 1], display_color_map[3 * i + 2]};
}

// Runs before any test changes display_color_map (nothing in this program
// decodes onto the display).
TEST(DisplayColorMap, StartsWithTheBuiltInPalette) {
    // A grey ramp from black to full white over 32 entries, each level
    // rounded to the nearest whole one.
    for (int i = 0; i < 32; ++i) {
        const int level = static_cast<int>(std::lround(i * 63.0 / 31.0));
        EXPECT_EQ(color_entry(i), std::vector<int>(3, level)) << "entry " << i;
    }
    for (int k = 0; k < GRID_LEVELS; ++k)
        EXPECT_EQ(color_entry(242 + k), std::vector<int>(3, grid_level(k))) << "entry " << 242 + k;
    // The last eight colours are a list with no rule behind it.
    const std::vector<int> last[8] = {{63, 22, 3},  {39, 7, 5},   {36, 36, 63}, {0, 0, 0},
                                      {22, 22, 22}, {38, 38, 38}, {52, 52, 52}, {63, 0, 0}};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(color_entry(248 + i), last[i]) << "entry " << 248 + i;
}

// Hue in degrees of a colour whose highest channel is `high` and lowest `low`.
double hue_degrees(const int* rgb, int high, int low) {
    // Needs high > low, or the divisions have no meaning. The order of the cases matters for pure
    // red, which must match the first and give 0, not fall to the last and give 360. Where two
    // cases meet they agree: yellow is 60 by either formula. For example (63, 39, 15) has span 48
    // and hue 60 * 24 / 48 = 30.
    double span = high - low;
    if (rgb[0] == high && rgb[2] == low) return 60.0 * (rgb[1] - low) / span;          // red to yellow
    if (rgb[1] == high && rgb[2] == low) return 120.0 - 60.0 * (rgb[0] - low) / span;  // yellow to green
    if (rgb[1] == high && rgb[0] == low) return 120.0 + 60.0 * (rgb[2] - low) / span;  // green to cyan
    if (rgb[2] == high && rgb[0] == low) return 240.0 - 60.0 * (rgb[1] - low) / span;  // cyan to blue
    if (rgb[2] == high && rgb[1] == low) return 240.0 + 60.0 * (rgb[0] - low) / span;  // blue to magenta
    return 360.0 - 60.0 * (rgb[2] - low) / span;                                       // magenta to red
}

// Entries 32 to 241: fifteen wheels of 14 entries, one for each pair of
// distinct grid levels, in this order of (lowest, highest) level.
TEST(DisplayColorMap, WheelsStayOnTheirLevelsAndGoRoundTheHues) {
    struct Range {
        int low, high;  // grid level numbers, 0 for 3 to 5 for 63
    };
    const Range ranges[15] = {{4, 5}, {3, 5}, {2, 5}, {1, 5}, {0, 5}, {0, 4}, {0, 3}, {0, 2},
                              {0, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 4}, {3, 4}, {2, 3}};
    // Whatever their order, the wheels are every pair of levels once.
    std::set<std::pair<int, int>> all_pairs, wheel_pairs;
    for (int low = 0; low < GRID_LEVELS; ++low) {
        for (int high = low + 1; high < GRID_LEVELS; ++high)
            all_pairs.insert({grid_level(low), grid_level(high)});
    }
    for (int wheel = 0; wheel < 15; ++wheel) {
        const std::vector<int> first = color_entry(32 + wheel * 14);
        wheel_pairs.insert(
            {*std::min_element(first.begin(), first.end()), *std::max_element(first.begin(), first.end())});
    }
    EXPECT_EQ(wheel_pairs, all_pairs);
    for (int wheel = 0; wheel < 15; ++wheel) {
        const int low_level = grid_level(ranges[wheel].low), high_level = grid_level(ranges[wheel].high);
        double previous_hue = -1;
        for (int j = 0; j < 14; ++j) {
            const int i = 32 + wheel * 14 + j;
            const std::vector<int> entry = color_entry(i);
            const int rgb[3] = {entry[0], entry[1], entry[2]};
            const int high = std::max({rgb[0], rgb[1], rgb[2]});
            const int low = std::min({rgb[0], rgb[1], rgb[2]});
            // Fully saturated colours of this wheel, on the grid of levels.
            ASSERT_EQ(high, high_level) << "entry " << i;
            ASSERT_EQ(low, low_level) << "entry " << i;
            for (int c = 0; c < 3; ++c) EXPECT_EQ((rgb[c] - 3) % 12, 0) << "entry " << i;
            const double hue = hue_degrees(rgb, high, low);
            EXPECT_GE(hue, previous_hue) << "entry " << i;
            previous_hue = hue;
            if (j == 0) {
                EXPECT_EQ(hue, 0.0) << "wheel " << wheel << " starts at red";
            }
        }
        EXPECT_GE(previous_hue, 270.0) << "wheel " << wheel << " reaches magenta";
    }
}

}  // namespace
