// The stand-in PC's time base and the test controls of its clock.
//
// Time is counted in cycles of the PC's 1,193,182 Hz timer clock, the unit the
// fine clock and the VGA's retrace timing are both built on. A clock unit is
// 256 cycles (1/256 of a 65,536-cycle BIOS tick). Real time comes from the
// host's monotonic clock, counted from its first use; a virtual time base that
// tests drive can take its place at run time.
#pragma once
#include <cstdint>

constexpr int64_t TIMER_HZ = 1193182;
constexpr int64_t CYCLES_PER_CLOCK_UNIT = 256;

// Cycles of the timer clock since the time base started; never decreases.
int64_t clock_cycles_now();
// Returns once clock_cycles_now() has reached `cycles`. Real time: sleeps for
// most of a long wait and polls the last part. Virtual time: jumps there.
void clock_wait_until(int64_t cycles);

// Called at the start of every clock_read (the display pumps its window and
// presents due retraces from it). Null removes it.
void clock_set_read_hook(void (*hook)());

// Switches to a virtual time base standing at `start_units` clock units.
// Nothing moves it but the calls below (and clock_wait_until).
void clock_use_virtual(int32_t start_units);
void clock_use_real();
bool clock_is_virtual();
void clock_virtual_advance(int32_t units);
// Each clock_read returns the current value, then moves the virtual clock on
// by `units_per_read` (0, the default, keeps it still).
void clock_virtual_set_step(int32_t units_per_read);
