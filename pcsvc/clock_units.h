// SPDX-License-Identifier: MIT
// The PC's time facts, as the clock, the player and everything that works out
// when the player shows a frame count them.
//
// The timer chip counts 1,193,182 cycles a second. A clock unit is 256 of its
// cycles, 1/256 of a 65,536-cycle BIOS tick: about 4,661 a second. The player
// waits an FLI speed in steps of 65 clock units, about 13.95 ms.
#pragma once
#include <cstdint>

constexpr int64_t TIMER_HZ = 1193182;
constexpr int64_t CYCLES_PER_CLOCK_UNIT = 256;
constexpr int32_t CLOCK_UNITS_PER_SPEED = 65;

// Exact in a double: the cycle rate divided by a power of two.
constexpr double CLOCK_UNITS_PER_SECOND = static_cast<double>(TIMER_HZ) / CYCLES_PER_CLOCK_UNIT;
