// SPDX-License-Identifier: MIT
// Every allocation point of the library made to fail in turn: the operation
// reports ERR_NO_MEMORY (a Screen: null), gives back every block it had
// taken, leaves what it was given as it was, and succeeds once memory can be
// had again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "anim/play.h"
#include "anim/reader.h"
#include "animwrite/create.h"
#include "pcsvc/block_ops_testing.h"
#include "platform/clock/clock_testing.h"
#include "tests/hardening_fixture.h"

namespace {

int64_t file_size(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

Screen* filled_screen(int index) {
    Screen* screen = screen_alloc_full();
    if (screen == nullptr) return nullptr;
    const FixtureImage image = hardening_image(index);
    std::memcpy(screen->pixels, image.pixels.data(), image.pixels.size());
    std::memcpy(screen->color_map, image.colors.data(), image.colors.size());
    return screen;
}

bool screen_is(const Screen* screen, uint8_t pixel, uint8_t level) {
    for (int32_t i = 0; i < screen->pixel_count; ++i)
        if (screen->pixels[i] != pixel) return false;
    for (int32_t i = 0; i < FLI_COLOR_MAP_BYTES; ++i)
        if (screen->color_map[i] != level) return false;
    return true;
}

class AllocFailure : public ::testing::Test {
protected:
    void SetUp() override {
        far_alloc_fail_after(-1);
        clock_use_virtual(0);
        clock_virtual_set_step(CLOCK_UNITS_A_SECOND);
        ASSERT_TRUE(fixture_write_file(animation, hardening_animation()));
    }
    void TearDown() override {
        far_alloc_fail_after(-1);
        clock_virtual_set_step(0);
        clock_use_real();
    }

    // Runs `operation` once for each allocation it makes, the n-th failing on
    // run n, and once more with none failing. `operation` sets up what it
    // needs, calls `arm` right before the call under test, and returns that
    // call's result. Expects `points` allocation points.
    void fail_each_allocation(int points,
                              const std::function<ErrCode(const std::function<void()>&)>& operation) {
        for (int successes = 0; successes <= points; ++successes) {
            SCOPED_TRACE("allocations allowed: " + std::to_string(successes));
            const int32_t live_before = far_alloc_live_blocks();
            const ErrCode result = operation([successes] { far_alloc_fail_after(successes); });
            far_alloc_fail_after(-1);
            EXPECT_EQ(result, successes < points ? ERR_NO_MEMORY : ERR_OK);
            EXPECT_EQ(far_alloc_live_blocks(), live_before) << "blocks left behind";
        }
    }

    const std::string dir = fixture_temp_dir();
    const std::string animation = dir + "/small.fli";
};

TEST_F(AllocFailure, ScreenAllocationGivesBackWhatItHadTaken) {
    struct Size {
        int16_t width, height;
    };
    for (const Size size : {Size{320, 200}, Size{7, 3}, Size{1, 1}}) {
        fail_each_allocation(3, [&](const std::function<void()>& arm) -> ErrCode {
            arm();
            Screen* screen = screen_alloc(1, 2, size.width, size.height);
            if (screen == nullptr) return ERR_NO_MEMORY;
            EXPECT_EQ(screen->pixel_count, size.width * size.height);
            // The whole area can be written.
            std::memset(screen->pixels, 0xA5, static_cast<size_t>(screen->pixel_count));
            std::memset(screen->color_map, 0x3F, FLI_COLOR_MAP_BYTES);
            screen_free(screen);
            return ERR_OK;
        });
    }
}

TEST_F(AllocFailure, FrameReadLeavesScreenUntouched) {
    fail_each_allocation(1, [&](const std::function<void()>& arm) -> ErrCode {
        Screen* screen = screen_alloc_full();
        EXPECT_NE(screen, nullptr);
        if (screen == nullptr) return ERR_UNKNOWN;
        std::memset(screen->pixels, 0x5A, static_cast<size_t>(screen->pixel_count));
        std::memset(screen->color_map, 0x21, FLI_COLOR_MAP_BYTES);
        FliHeader header;
        const int16_t handle = anim_open(animation.c_str(), &header);
        EXPECT_GT(handle, 0);
        arm();
        const ErrCode result = anim_read_frame(static_cast<FileHandle>(handle), screen, 0);
        far_alloc_fail_after(-1);
        if (result == ERR_NO_MEMORY) {
            EXPECT_TRUE(screen_is(screen, 0x5A, 0x21)) << "a frame that could not be read changed the Screen";
        } else {
            const FixtureImage expected = hardening_animation_pictures()[0];
            EXPECT_EQ(0, std::memcmp(screen->pixels, expected.pixels.data(), expected.pixels.size()));
        }
        file_close(static_cast<FileHandle>(handle));
        screen_free(screen);
        return result;
    });
}

TEST_F(AllocFailure, PlayEndsWithTheFailureOfAnyFrame) {
    // One block for each of the frames shown: frame 1, then frames 2 to 4.
    fail_each_allocation(HARDENING_FRAMES, [&](const std::function<void()>& arm) -> ErrCode {
        arm();
        return anim_play_once(animation.c_str());
    });
}

TEST_F(AllocFailure, FrameWriteWritesNothingWithoutItsBuffer) {
    fail_each_allocation(1, [&](const std::function<void()>& arm) -> ErrCode {
        Screen* screen = filled_screen(0);
        FliHeader header;
        const std::string path = dir + "/write.fli";
        const int16_t handle = anim_create(path.c_str(), &header, 4);
        EXPECT_GT(handle, 0);
        arm();
        const ErrCode result =
            anim_write_frame(static_cast<FileHandle>(handle), &header, screen, nullptr, FLI_BRUN, 1);
        far_alloc_fail_after(-1);
        file_close(static_cast<FileHandle>(handle));
        if (result == ERR_NO_MEMORY) {
            EXPECT_EQ(file_size(path), 128);
            EXPECT_EQ(header.frames, 0);
            EXPECT_EQ(header.size, 128u);
        }
        screen_free(screen);
        return result;
    });
}

TEST_F(AllocFailure, WholeWriterRunFailsCleanlyAtEveryBlock) {
    // Three frame buffers, then the ring frame: one block to read frame 1
    // back, one to write the ring frame.
    constexpr int FRAMES = 3;
    fail_each_allocation(FRAMES + 2, [&](const std::function<void()>& arm) -> ErrCode {
        Screen* screens[FRAMES] = {filled_screen(0), filled_screen(1), filled_screen(2)};
        Screen* spare = screen_alloc_full();
        FliHeader header;
        const std::string path = dir + "/run.fli";
        const int16_t handle = anim_create(path.c_str(), &header, 4);
        EXPECT_GT(handle, 0);
        arm();
        ErrCode result = ERR_OK;
        for (int k = 0; k < FRAMES && result == ERR_OK; ++k)
            result = anim_write_next(static_cast<FileHandle>(handle), &header, screens[k],
                                     k > 0 ? screens[k - 1] : nullptr);
        if (result == ERR_OK)
            result = anim_finish(static_cast<FileHandle>(handle), &header, screens[FRAMES - 1], spare);
        far_alloc_fail_after(-1);
        file_close(static_cast<FileHandle>(handle));
        if (result == ERR_OK) {
            // The file that was finished plays through.
            EXPECT_EQ(anim_play_once(path.c_str()), ERR_OK);
        }
        for (Screen* screen : screens) screen_free(screen);
        screen_free(spare);
        return result;
    });
}

}  // namespace
