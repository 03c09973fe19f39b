// SPDX-License-Identifier: MIT
// The stand-in PC's time base.
//
// Time is counted in cycles of the PC's timer clock (pcsvc/clock_units.h), the
// unit the fine clock and the VGA's retrace timing are both built on. Real time comes from the
// host's monotonic clock, counted from the first reading after a reset; tests
// may put a virtual time base in its place (clock_testing.h).
//
// The clock only tells the time: nothing here shows a picture, looks at the
// window or wakes anything up.
#pragma once
#include <cstdint>

#include "pcsvc/clock_units.h"

// Cycles of the timer clock since the time base started; never decreases.
int64_t clock_cycles_now();
// The value clock_read gives: clock units now, capped at the top of 32 bits.
// It is kept as the clock's latest reading.
int32_t clock_take_reading();
int32_t clock_latest_reading();

// The host's steady-clock time, in nanoseconds since its epoch, at which the
// time base reaches `cycles` (for host sleeps towards it).
int64_t clock_host_ns_at(int64_t cycles);
int64_t clock_host_ns_now();

// Whether a test drives the time (clock_testing.h) rather than the host.
bool clock_is_virtual();

// Returns once clock_cycles_now() has reached `cycles`. Real time: a host
// sleep. Virtual time: jumps there.
void clock_wait_until(int64_t cycles);

// Real time again, counted from the next reading.
void clock_reset();
