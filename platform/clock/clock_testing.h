// SPDX-License-Identifier: MIT
// Test controls of the clock: a virtual time base that moves only when told.
#pragma once
#include <cstdint>

#include "platform/clock/clock.h"

// Switches to a virtual time base standing at `start_units` clock units.
// Nothing moves it but the calls below and clock_wait_until.
void clock_use_virtual(int32_t start_units);
void clock_use_real();
void clock_virtual_advance(int32_t units);
// Each reading returns the current value, then moves the virtual clock on by
// `units_per_read` (0, the default, keeps it still).
void clock_virtual_set_step(int32_t units_per_read);
// A second of clock units, whole: a step per reading that moves a play past
// any frame delay without waiting for real time.
constexpr int32_t CLOCK_UNITS_A_SECOND = static_cast<int32_t>(CLOCK_UNITS_PER_SECOND + 0.5);
