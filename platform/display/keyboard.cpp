#include "platform/display/keyboard.h"

#include "pcsvc/video_timer.h"
#include "platform/clock/emulated_time.h"
#include "platform/display/display.h"
#include "platform/display/sdl_window.h"

namespace {

// The BIOS buffer holds 15 keys.
constexpr int32_t BUFFER_KEYS = 15;
uint16_t buffer[BUFFER_KEYS];
int32_t first_key = 0;
int32_t key_count = 0;

// How long key_read sleeps between looks at the window: about a millisecond.
constexpr int64_t KEY_POLL_CYCLES = TIMER_HZ / 1000;

}  // namespace

void keyboard_push(uint16_t key_code) {
    if (key_code == 0 || key_count == BUFFER_KEYS) return;
    buffer[(first_key + key_count) % BUFFER_KEYS] = key_code;
    ++key_count;
}

void keyboard_clear() {
    first_key = key_count = 0;
}

uint16_t key_peek() {
    display_service();
    return key_count == 0 ? 0 : buffer[first_key];
}

uint16_t key_read() {
    while (key_peek() == 0) clock_wait_until(clock_cycles_now() + KEY_POLL_CYCLES);
    const uint16_t key_code = buffer[first_key];
    first_key = (first_key + 1) % BUFFER_KEYS;
    --key_count;
    return key_code;
}

uint16_t key_shift_state() {
    display_service();
    return display_backend() == DISPLAY_WINDOW && display_is_open() ? sdl_window_shift_flags() : 0;
}
