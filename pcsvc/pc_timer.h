// SPDX-License-Identifier: MIT
// The fine clock as the animation library sees it, carried out by the
// stand-in PC (platform/pc.cpp). Its units are those of pcsvc/clock_units.h.
#pragma once
#include <cstdint>

// Clock units since clock_start: about 4,661 a second. Never negative, never
// steps back.
void clock_start();
int32_t clock_read();

// The wait of a loop that polls the clock towards a deadline `units_left`
// clock units after its latest clock_read. Gives the processor up until the
// deadline, or earlier when the loop has something to look at: the voice
// status changed, a window event came, or a retrace is due to show a new
// picture. The loop then polls again, so it must call this again while the
// deadline has not come.
void clock_yield(int32_t units_left);
