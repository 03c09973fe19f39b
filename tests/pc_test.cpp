// SPDX-License-Identifier: MIT
// The stand-in PC's turn and its wait: reading the clock shows nothing, the
// wait shows a new picture at the next retrace, sleeps towards its deadline
// and ends early when another thread wakes it.
#include "platform/pc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "pcsvc/pc_keyboard.h"
#include "pcsvc/pc_timer.h"
#include "pcsvc/pc_video.h"
#include "platform/clock/clock_testing.h"
#include "platform/display/display.h"
#include "platform/display/display_testing.h"
#include "platform/vga/vga.h"

namespace {

using HostClock = std::chrono::steady_clock;

double seconds_since(HostClock::time_point start) {
    return std::chrono::duration<double>(HostClock::now() - start).count();
}

class PcTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc_power_on();
        display_select_backend(DISPLAY_HEADLESS);
        video_set_mode(VIDEO_MODE_13H);
        ASSERT_TRUE(display_is_open());
    }
    void TearDown() override {
        video_set_mode(VIDEO_MODE_TEXT);
        clock_use_real();
        display_reset();
    }
};

// A clock unit is 256 timer cycles.
constexpr double UNIT_SECONDS = 256.0 / 1193182.0;

TEST_F(PcTest, ReadingTheClockShowsNothingAndTheWaitShowsTheNewPicture) {
    clock_use_virtual(0);
    pc_service();
    const int32_t shown = display_shown_count();
    std::memset(vga_memory, 3, VGA_MEMORY_BYTES);
    clock_wait_until(vga_retrace_start(2) + 10);
    for (int i = 0; i < 5; ++i) clock_read();
    EXPECT_EQ(display_shown_count(), shown);
    EXPECT_EQ(key_peek(), 0);  // the keyboard looks too
    EXPECT_EQ(display_shown_count(), shown + 1);
    EXPECT_EQ(display_last_shown_retrace(), 2);

    std::memset(vga_memory, 4, VGA_MEMORY_BYTES);
    clock_wait_until(vga_retrace_start(3) + 10);
    clock_read();
    clock_yield(100);
    EXPECT_EQ(display_shown_count(), shown + 2);
    EXPECT_EQ(display_last_shown_retrace(), 3);
}

TEST_F(PcTest, WaitSleepsUntilItsDeadline) {
    // Nothing to show and nobody to wake it: one call sleeps the whole way.
    pc_service();
    for (const int32_t units : {1, 47, 233}) {
        const HostClock::time_point start = HostClock::now();
        const int32_t reading = clock_read();
        clock_yield(units);
        const double slept = seconds_since(start);
        EXPECT_GE(clock_read(), reading + units) << units;
        // The reading that gave the deadline may have been late in its unit.
        EXPECT_GE(slept, (units - 1) * UNIT_SECONDS) << units;
    }
}

TEST_F(PcTest, NewPictureEndsTheWaitAtTheNextRetrace) {
    pc_service();
    const int32_t shown = display_shown_count();
    std::memset(vga_memory, 9, VGA_MEMORY_BYTES);
    const int64_t written = clock_cycles_now();
    clock_read();
    clock_yield(46609);  // 10 s
    EXPECT_EQ(display_shown_count(), shown + 1);
    EXPECT_GT(display_last_shown_retrace(), vga_retrace_number(written));
    // It came back for the retrace, long before the deadline.
    EXPECT_LT(clock_cycles_now() - written, 5 * TIMER_HZ);
}

TEST_F(PcTest, WakeFromAnotherThreadEndsTheWait) {
    pc_service();
    struct Case {
        const char* name;
        int32_t wake_after_ms;  // -1: before the wait begins
    };
    const Case cases[] = {{"during the wait", 30}, {"just before it", -1}};
    for (const Case& c : cases) {
        if (c.wake_after_ms < 0) pc_wake();
        // Timed from before the waker starts: on a busy machine this thread
        // may be held up between starting it and beginning the wait.
        const HostClock::time_point start = HostClock::now();
        std::thread waker([&c] {
            if (c.wake_after_ms < 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(c.wake_after_ms));
            pc_wake();
        });
        clock_read();
        clock_yield(46609);  // 10 s
        const double slept = seconds_since(start);
        waker.join();
        EXPECT_LT(slept, 5.0) << c.name;
        if (c.wake_after_ms > 0) {
            EXPECT_GE(slept, c.wake_after_ms / 1000.0) << c.name;
        }
    }
}

}  // namespace
