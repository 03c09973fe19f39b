#include "platform/display/display.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "pcsvc/video_timer.h"
#include "platform/clock/emulated_time.h"
#include "platform/display/keyboard.h"
#include "platform/display/sdl_window.h"
#include "platform/vga/vga.h"

namespace {

DisplayBackend chosen_backend() {
    const char* choice = std::getenv("TRELK_DISPLAY");
    return choice != nullptr && std::strcmp(choice, "headless") == 0 ? DISPLAY_HEADLESS : DISPLAY_WINDOW;
}

DisplayBackend backend = chosen_backend();
uint16_t video_mode = VIDEO_MODE_TEXT;
bool open = false;
bool fullscreen = true;
std::string title = "TRELK";
void (*quit_handler)() = nullptr;

// What was shown last, to show again only when the picture changed.
uint8_t shown_memory[VGA_MEMORY_BYTES];
uint32_t shown_dac_changes = 0;
uint32_t shown_pixels[VGA_MEMORY_BYTES];
int32_t shown_count = 0;
int64_t last_retrace = -1;
int64_t last_shown_retrace = -1;
bool redraw_due = false;

// Window events are looked at about every millisecond, not at every poll.
constexpr int64_t EVENT_PUMP_CYCLES = TIMER_HZ / 1000;
int64_t last_pump = 0;

void show_if_changed(int64_t retrace) {
    const bool changed = shown_count == 0 || vga_dac_changes() != shown_dac_changes ||
                         std::memcmp(shown_memory, vga_memory, sizeof shown_memory) != 0;
    if (!changed && !redraw_due) return;
    if (changed) {
        std::memcpy(shown_memory, vga_memory, sizeof shown_memory);
        shown_dac_changes = vga_dac_changes();
        vga_render_xrgb(shown_pixels);
        ++shown_count;
        last_shown_retrace = retrace;
    }
    redraw_due = false;
    if (backend == DISPLAY_WINDOW) sdl_window_show(shown_pixels);
}

void pump_events(int64_t now) {
    if (backend != DISPLAY_WINDOW || now - last_pump < EVENT_PUMP_CYCLES) return;
    last_pump = now;
    const SdlWindowEvents events = sdl_window_pump();
    if (events.needs_redraw) redraw_due = true;
    if (events.quit_asked && quit_handler != nullptr) quit_handler();
}

bool open_display() {
    if (backend == DISPLAY_WINDOW && !sdl_window_open(title.c_str(), fullscreen)) return false;
    open = true;
    shown_count = 0;
    last_shown_retrace = -1;
    const int64_t now = clock_cycles_now();
    last_retrace = vga_retrace_number(now);
    last_pump = now - EVENT_PUMP_CYCLES;
    std::memset(shown_pixels, 0, sizeof shown_pixels);
    clock_set_read_hook(display_service);
    return true;
}

void close_display() {
    if (!open) return;
    clock_set_read_hook(nullptr);
    if (backend == DISPLAY_WINDOW) sdl_window_close();
    open = false;
    keyboard_clear();
}

}  // namespace

void display_select_backend(DisplayBackend new_backend) {
    if (!open) backend = new_backend;
}

DisplayBackend display_backend() {
    return backend;
}

void display_set_quit_handler(void (*handler)()) {
    quit_handler = handler;
}

void display_set_title(const char* new_title) {
    title = new_title != nullptr ? new_title : "";
}

void display_set_fullscreen(bool on) {
    fullscreen = on;
}

bool display_is_fullscreen() {
    return open && backend == DISPLAY_WINDOW ? sdl_window_is_fullscreen() : fullscreen;
}

bool display_is_open() {
    return open;
}

void display_service() {
    if (!open) return;
    const int64_t now = clock_cycles_now();
    pump_events(now);
    const int64_t retrace = vga_retrace_number(now);
    if (retrace != last_retrace || redraw_due) {
        last_retrace = retrace;
        show_if_changed(retrace);
    }
}

int32_t display_shown_count() {
    return shown_count;
}

int64_t display_last_shown_retrace() {
    return last_shown_retrace;
}

const uint32_t* display_last_shown_pixels() {
    return shown_pixels;
}

uint16_t video_get_mode() {
    return video_mode;
}

void video_set_mode(uint16_t mode) {
    // The mode travels in AL with AH = 0 (set mode); a value above 255 would
    // be a different BIOS function, not a mode.
    if (mode > 0xFF) return;
    if (mode == VIDEO_MODE_13H) {
        if (!open && !open_display()) return;
        // Setting a mode clears its display memory.
        std::memset(vga_memory, 0, sizeof vga_memory);
        video_mode = mode;
        display_service();
        return;
    }
    close_display();
    video_mode = mode;
}

void wait_retrace_start() {
    // The status is taken before the display's turn: showing a picture may
    // outlast the short retrace pulse.
    const int64_t now = clock_cycles_now();
    const bool in_retrace = vga_in_retrace(now);
    display_service();
    if (in_retrace) return;
    // A poll of the status port would see the next pulse begin; the host
    // sleeps towards it instead, and waking late (the host's scheduling,
    // not the program's) does not make the pulse missed.
    clock_wait_until(vga_next_retrace(now));
    display_service();
}

void wait_retrace_end() {
    for (;;) {
        const int64_t now = clock_cycles_now();
        if (!vga_in_retrace(now)) return;
        clock_wait_until(vga_retrace_start(vga_retrace_number(now)) + VGA_RETRACE_CYCLES);
    }
}
