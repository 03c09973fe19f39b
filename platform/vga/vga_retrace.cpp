// SPDX-License-Identifier: MIT
#include "platform/clock/clock.h"
#include "platform/vga/vga.h"

namespace {

// One refresh lasts TIMER_HZ * 1000 / VGA_REFRESH_MILLIHZ cycles (about
// 17,024.6); whole starts are kept exact by working in that ratio.
constexpr int64_t FRAME_NUMERATOR = TIMER_HZ * 1000;

}  // namespace

int64_t vga_retrace_start(int64_t n) {
    return n * FRAME_NUMERATOR / VGA_REFRESH_MILLIHZ;
}

int64_t vga_retrace_number(int64_t cycles) {
    int64_t n = cycles * VGA_REFRESH_MILLIHZ / FRAME_NUMERATOR;
    // The two roundings can disagree by one right at a start.
    if (vga_retrace_start(n + 1) <= cycles) ++n;
    return n;
}

bool vga_in_retrace(int64_t cycles) {
    return cycles - vga_retrace_start(vga_retrace_number(cycles)) < VGA_RETRACE_CYCLES;
}

int64_t vga_next_retrace(int64_t cycles) {
    return vga_retrace_start(vga_retrace_number(cycles) + 1);
}
