// SPDX-License-Identifier: MIT
// The stand-in PC. The program runs on one main flow; this file is where that
// flow meets the emulated machine. Each primitive of pcsvc/pc_video.h,
// pc_timer.h and pc_keyboard.h is here, and the few where a real PC would show or notice something (the
// waits, the retrace wait, the keyboard, mode changes) give the PC its turn
// with pc_service. Nothing else does: reading the clock only reads it.
#include "platform/pc.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "pcsvc/pc_keyboard.h"
#include "pcsvc/pc_timer.h"
#include "pcsvc/pc_video.h"
#include "platform/clock/clock.h"
#include "platform/display/display.h"
#include "platform/display/keyboard.h"
#include "platform/vga/vga.h"

namespace {

struct PcState {
    uint16_t video_mode = VIDEO_MODE_TEXT;
    int64_t serviced_retrace = -1;  // the retrace at which the display last had its turn
    // Looking at the window costs a few calls to the window system, so the
    // waits look now and then; the keyboard looks whenever it is asked.
    int64_t window_looked_at = INT64_MIN / 2;
    void (*quit_handler)() = nullptr;
};
PcState pc;

// How another thread ends a wait of the main flow. `woken` stays set until a
// wait takes it, so a wake that comes just before the wait still ends it.
struct Waker {
    std::mutex lock;
    std::condition_variable changed;
    bool woken = false;
};
Waker waker;

// How often the waits look at a window that has events (a real window
// system): every third refresh, about 43 ms, soon enough for a key, a quit
// or a redraw, and few enough looks to cost next to nothing.
constexpr int64_t WINDOW_LOOK_CYCLES = 3 * TIMER_HZ * 1000 / VGA_REFRESH_MILLIHZ;
// key_read looks at the window at least this often while it waits.
constexpr int64_t KEY_WAIT_CYCLES = TIMER_HZ / 20;

// Sleeps until `until_cycles` or pc_wake, whichever comes first. A virtual
// clock is the test's to move: the sleep returns at once.
void sleep_until_woken(int64_t until_cycles) {
    if (clock_is_virtual()) return;
    const std::chrono::steady_clock::time_point until{
        std::chrono::nanoseconds(clock_host_ns_at(until_cycles))};
    std::unique_lock<std::mutex> guard(waker.lock);
    waker.changed.wait_until(guard, until, [] { return waker.woken; });
    waker.woken = false;
}

void open_display_mode() {
    if (!display_is_open() && !display_open()) return;
    // Setting a mode clears its display memory.
    std::fill(vga_memory, vga_memory + VGA_MEMORY_BYTES, uint8_t{0});
    pc.video_mode = VIDEO_MODE_13H;
    pc.serviced_retrace = -1;
    pc_service();
}

// The PC's turn; `look_now` looks at the window even if it did so lately.
void service(bool look_now) {
    if (!display_is_open()) return;
    const int64_t now = clock_cycles_now();
    if (look_now || now - pc.window_looked_at >= WINDOW_LOOK_CYCLES) {
        pc.window_looked_at = now;
        if (display_handle_events().quit_asked && pc.quit_handler != nullptr) pc.quit_handler();
    }
    const int64_t retrace = vga_retrace_number(now);
    if (retrace != pc.serviced_retrace) {
        pc.serviced_retrace = retrace;
        display_show(retrace);
    }
}

void close_display_mode(uint16_t mode) {
    display_close();
    pc.video_mode = mode;
}

}  // namespace

void pc_power_on() {
    close_display_mode(VIDEO_MODE_TEXT);
    display_prepare_host();
    vga_reset();
    keyboard_reset();
    clock_reset();
    pc = PcState{};
    const std::lock_guard<std::mutex> guard(waker.lock);
    waker.woken = false;
}

void pc_power_off() {
    close_display_mode(VIDEO_MODE_TEXT);
    display_release_host();
}

void pc_service() {
    service(true);
}

void pc_set_quit_handler(void (*handler)()) {
    pc.quit_handler = handler;
}

void pc_wake() {
    {
        const std::lock_guard<std::mutex> guard(waker.lock);
        waker.woken = true;
    }
    waker.changed.notify_all();
}

// The clock.

// The BIOS clock needs no preparation.
void clock_start() {}

int32_t clock_read() {
    return clock_take_reading();
}

void clock_yield(int32_t units_left) {
    service(false);
    if (units_left <= 0) return;
    const int64_t now = clock_cycles_now();
    int64_t wake_at = (int64_t{clock_latest_reading()} + units_left) * CYCLES_PER_CLOCK_UNIT;
    // A picture written since the last showing appears at the next retrace.
    if (display_picture_due()) wake_at = std::min(wake_at, vga_next_retrace(now));
    if (display_has_events()) wake_at = std::min(wake_at, pc.window_looked_at + WINDOW_LOOK_CYCLES);
    sleep_until_woken(wake_at);
    service(false);
}

// Video modes.

uint16_t video_get_mode() {
    return pc.video_mode;
}

void video_set_mode(uint16_t mode) {
    // The mode travels in AL with AH = 0 (set mode); a value above 255 would
    // be a different BIOS function, not a mode.
    if (mode > 0xFF) return;
    if (mode == VIDEO_MODE_13H) {
        open_display_mode();
    } else {
        close_display_mode(mode);
    }
}

// The VGA's ports, its colour registers and its retrace.

void port_write(uint16_t port, uint8_t value) {
    vga_port_write(port, value);
}

uint8_t port_read(uint16_t port) {
    return vga_port_read(port, clock_cycles_now());
}

void palette_set_range(uint16_t first_index, uint16_t count, const uint8_t* triples) {
    // The DAC has 256 entries: more than that would only overwrite the first
    // ones again, so at most 256 triples are read.
    const int32_t colours = std::min<int32_t>(count, VGA_DAC_ENTRIES);
    auto index = static_cast<uint8_t>(first_index);
    for (int32_t i = 0; i < colours; ++i) {
        port_write(VGA_DAC_WRITE_INDEX, index++);
        port_write(VGA_DAC_DATA, triples[3 * i]);
        port_write(VGA_DAC_DATA, triples[3 * i + 1]);
        port_write(VGA_DAC_DATA, triples[3 * i + 2]);
    }
}

void wait_retrace_start() {
    // The status is taken before the PC's turn: showing a picture may
    // outlast the short retrace pulse.
    const int64_t now = clock_cycles_now();
    const bool in_retrace = vga_in_retrace(now);
    service(false);
    if (in_retrace) return;
    // A poll of the status port would see the next pulse begin; the host
    // sleeps towards it instead, and waking late (the host's scheduling,
    // not the program's) does not make the pulse missed.
    clock_wait_until(vga_next_retrace(now));
    service(false);
}

void wait_retrace_end() {
    for (;;) {
        const int64_t now = clock_cycles_now();
        if (!vga_in_retrace(now)) return;
        clock_wait_until(vga_retrace_start(vga_retrace_number(now)) + VGA_RETRACE_CYCLES);
    }
}

// The keyboard. Keys come from the mode 13h window: in text mode none
// arrive, and key_read would wait for ever.

uint16_t key_peek() {
    pc_service();
    return keyboard_first();
}

uint16_t key_read() {
    pc_service();
    while (keyboard_first() == 0) {
        sleep_until_woken(clock_cycles_now() + KEY_WAIT_CYCLES);
        pc_service();
    }
    return keyboard_take();
}

uint16_t key_shift_state() {
    pc_service();
    return display_shift_flags();
}
