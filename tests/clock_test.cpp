// SPDX-License-Identifier: MIT
// The fine clock: its unit against the host's time, and the virtual clock
// that tests drive.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/clock/clock_testing.h"

namespace {

// 1,193,182 / 256 units a second.
constexpr double UNITS_PER_SECOND = 4660.8671875;

class ClockTest : public ::testing::Test {
protected:
    void TearDown() override { clock_use_real(); }
};

double seconds_between(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

TEST_F(ClockTest, CountsAbout4661UnitsASecondAndNeverStepsBack) {
    const auto before_start = std::chrono::steady_clock::now();
    const int32_t start = clock_take_reading();
    const auto after_start = std::chrono::steady_clock::now();
    int32_t previous = start;
    // Read continually for a while: every reading is at or after the last.
    while (seconds_between(after_start, std::chrono::steady_clock::now()) < 1.0) {
        const int32_t value = clock_take_reading();
        ASSERT_GE(value, previous);
        previous = value;
    }
    const auto before_end = std::chrono::steady_clock::now();
    const int32_t end = clock_take_reading();
    const auto after_end = std::chrono::steady_clock::now();
    EXPECT_GE(start, 0);
    // Each reading lies between the host times taken either side of it, so
    // the count is bounded by the shortest and longest host spans, give or
    // take the unit each reading may be into.
    const int32_t counted = end - start;
    EXPECT_GE(counted, seconds_between(after_start, before_end) * UNITS_PER_SECOND - 1.0);
    EXPECT_LE(counted, seconds_between(before_start, after_end) * UNITS_PER_SECOND + 1.0);
}

TEST_F(ClockTest, VirtualClockMovesOnlyWhenDriven) {
    clock_use_virtual(1000);
    EXPECT_TRUE(clock_is_virtual());
    EXPECT_EQ(clock_take_reading(), 1000);
    EXPECT_EQ(clock_take_reading(), 1000);
    clock_virtual_advance(25);
    EXPECT_EQ(clock_take_reading(), 1025);
    EXPECT_EQ(clock_cycles_now(), 1025 * CYCLES_PER_CLOCK_UNIT);

    // With a step, each reading gives the current value and then moves on.
    clock_virtual_set_step(3);
    EXPECT_EQ(clock_take_reading(), 1025);
    EXPECT_EQ(clock_take_reading(), 1028);
    EXPECT_EQ(clock_latest_reading(), 1028);  // the value read, not where the step moved on to
    EXPECT_EQ(clock_cycles_now(), 1031 * CYCLES_PER_CLOCK_UNIT);

    // Waiting jumps forward, never back.
    clock_wait_until(1100 * CYCLES_PER_CLOCK_UNIT + 7);
    EXPECT_EQ(clock_cycles_now(), 1100 * CYCLES_PER_CLOCK_UNIT + 7);
    clock_wait_until(5);
    EXPECT_EQ(clock_cycles_now(), 1100 * CYCLES_PER_CLOCK_UNIT + 7);

    // A fresh virtual clock starts still, whatever step came before.
    clock_use_virtual(0);
    EXPECT_EQ(clock_take_reading(), 0);
    EXPECT_EQ(clock_take_reading(), 0);

    clock_use_real();
    EXPECT_FALSE(clock_is_virtual());
}

TEST_F(ClockTest, ResetCountsRealTimeAgainFromTheNextReading) {
    clock_use_virtual(1'000'000);
    clock_virtual_set_step(5);
    clock_take_reading();
    clock_reset();
    EXPECT_FALSE(clock_is_virtual());
    EXPECT_EQ(clock_latest_reading(), 0);
    // The first reading after a reset starts the count: a few units at most.
    const int32_t first = clock_take_reading();
    EXPECT_GE(first, 0);
    EXPECT_LT(first, 50);
    EXPECT_LT(clock_cycles_now(), TIMER_HZ);  // not the virtual count, nor time since an earlier start
}

TEST_F(ClockTest, RealWaitReachesItsTarget) {
    const int64_t target = clock_cycles_now() + TIMER_HZ / 50;  // 20 ms on
    clock_wait_until(target);
    EXPECT_GE(clock_cycles_now(), target);
}

}  // namespace
