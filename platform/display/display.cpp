// SPDX-License-Identifier: MIT
#include "platform/display/display.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "pcsvc/pc_video.h"
#include "platform/display/display_testing.h"
#include "platform/display/frame_scale.h"
#include "platform/display/keyboard.h"
#include "platform/display/sdl_window.h"
#include "platform/vga/vga.h"

namespace {

// FROM_ENVIRONMENT means nobody has chosen yet, so display_backend looks the answer up on each
// call while the display is closed.
enum class BackendChoice : uint8_t { FROM_ENVIRONMENT, WINDOW, HEADLESS };

struct DisplayState {
    BackendChoice choice = BackendChoice::FROM_ENVIRONMENT;
    DisplayBackend backend = DISPLAY_WINDOW;  // the one open, or last open
    bool open = false;
    bool fullscreen = true;
    std::string title = "TRELK";
    // What was shown last, to show again only when the picture changed, and
    // from which the window changes only what differs.
    uint8_t shown_memory[VGA_MEMORY_BYTES]{};
    uint32_t shown_colours[VGA_DAC_ENTRIES]{};
    // Compared with vga_dac_changes(), so a DAC change counts as a new picture even if the colours
    // end up the same.
    uint32_t shown_dac_changes = 0;
    int32_t shown_count = 0;
    int64_t last_shown_retrace = -1;
    // Set by display_handle_events and held until display_show clears it, so several requests
    // between two retraces cost one showing.
    bool redraw_due = false;
    // The last showing as pixels, made only when a test or measurement asks.
    uint32_t shown_pixels[VGA_MEMORY_BYTES]{};
    void (*window_watcher)(const uint32_t*) = nullptr;
};
DisplayState display;

// The cheap tests come first; display memory is compared in full only when a picture has been
// shown and the DAC count still matches. A count of 0 makes the first picture after opening due,
// even an all-black one.
bool picture_changed() {
    return display.shown_count == 0 || vga_dac_changes() != display.shown_dac_changes ||
           std::memcmp(display.shown_memory, vga_memory, sizeof display.shown_memory) != 0;
}

void keep_as_shown(const uint32_t* colours) {
    std::memcpy(display.shown_memory, vga_memory, sizeof display.shown_memory);
    std::memcpy(display.shown_colours, colours, sizeof display.shown_colours);
    display.shown_dac_changes = vga_dac_changes();
}

}  // namespace

void display_select_backend(DisplayBackend backend) {
    if (!display.open)
        display.choice = backend == DISPLAY_HEADLESS ? BackendChoice::HEADLESS : BackendChoice::WINDOW;
}

// An open display reports what it really runs on. While closed, an explicit choice wins over
// TRELK_DISPLAY, and any value other than exactly "headless" gives the window.
DisplayBackend display_backend() {
    if (display.open) return display.backend;
    switch (display.choice) {
        case BackendChoice::WINDOW:
            return DISPLAY_WINDOW;
        case BackendChoice::HEADLESS:
            return DISPLAY_HEADLESS;
        case BackendChoice::FROM_ENVIRONMENT:
            break;
    }
    const char* choice = std::getenv("TRELK_DISPLAY");
    return choice != nullptr && std::strcmp(choice, "headless") == 0 ? DISPLAY_HEADLESS : DISPLAY_WINDOW;
}

// Null becomes an empty title. The title is handed over only in display_open, so a window already
// open keeps its own.
void display_set_title(const char* title) {
    display.title = title != nullptr ? title : "";
}

void display_set_fullscreen(bool fullscreen) {
    display.fullscreen = fullscreen;
}

// An open window is asked directly because its keys can switch it; the stored setting does not
// follow, and the next opening uses that setting again.
bool display_is_fullscreen() {
    return display.open && display.backend == DISPLAY_WINDOW ? sdl_window_is_fullscreen()
                                                             : display.fullscreen;
}

void display_prepare_host() {
    if (display_backend() == DISPLAY_WINDOW) sdl_window_start_host();
}

void display_release_host() {
    display_close();
    sdl_window_stop_host();
}

// Opening twice is harmless and keeps the current state. `open` is set only after the window
// exists, so a failed attempt can simply be repeated.
bool display_open() {
    if (display.open) return true;
    display.backend = display_backend();
    if (display.backend == DISPLAY_WINDOW && !sdl_window_open(display.title.c_str(), display.fullscreen)) {
        return false;
    }
    display.open = true;
    display.shown_count = 0;
    display.last_shown_retrace = -1;
    display.redraw_due = false;
    // Before its first picture the window is black.
    std::memset(display.shown_memory, 0, sizeof display.shown_memory);
    // With every colour zero, any index stands for black, which lets the first display_show pass
    // this pair as what the window holds.
    std::memset(display.shown_colours, 0, sizeof display.shown_colours);
    return true;
}

// The shown picture and its counters stay readable after closing; display_open is what clears
// them.
void display_close() {
    if (!display.open) return;
    if (display.backend == DISPLAY_WINDOW) sdl_window_close();
    display.open = false;
    keyboard_reset();
}

bool display_is_open() {
    return display.open;
}

void display_reset() {
    display_close();
    display.choice = BackendChoice::FROM_ENVIRONMENT;
    display.fullscreen = true;
    display.title = "TRELK";
    display.window_watcher = nullptr;
}

DisplayEvents display_handle_events() {
    if (!display.open || display.backend != DISPLAY_WINDOW) return {false};
    const SdlWindowEvents events = sdl_window_pump();
    if (events.needs_redraw) display.redraw_due = true;
    return {events.quit_asked};
}

bool display_picture_due() {
    return display.open && (display.redraw_due || picture_changed());
}

// A new picture and a redraw request are handled separately. If a window is exposed while the
// picture is unchanged, the whole picture is sent again, but shown_count and last_shown_retrace
// stay as they were.
void display_show(int64_t retrace) {
    if (!display.open) return;
    const bool changed = picture_changed();
    if (!changed && !display.redraw_due) return;
    const bool redraw = display.redraw_due;
    display.redraw_due = false;
    uint32_t colours[VGA_DAC_ENTRIES];
    vga_colours_xrgb(vga_dac(), colours);
    if (display.backend == DISPLAY_WINDOW) {
        // The window holds the last showing unless it asked for all of it again.
        const FrameSource window_had = frame_vga_source(display.shown_memory, display.shown_colours);
        sdl_window_show(frame_vga_source(vga_memory, colours), redraw ? nullptr : &window_had);
    }
    // This has to follow sdl_window_show: window_had points into the arrays that keep_as_shown
    // overwrites, and copying earlier would leave no difference to find.
    if (changed) {
        keep_as_shown(colours);
        ++display.shown_count;
        display.last_shown_retrace = retrace;
    }
    // Runs after the copy above, so the watcher gets the picture just shown; redraws of an
    // unchanged picture reach it too.
    if (display.backend == DISPLAY_WINDOW && display.window_watcher != nullptr)
        display.window_watcher(display_last_shown_pixels());
}

uint8_t display_shift_flags() {
    return display.open && display.backend == DISPLAY_WINDOW ? sdl_window_shift_flags() : 0;
}

bool display_has_events() {
    return display.open && display.backend == DISPLAY_WINDOW && sdl_window_has_events();
}

int32_t display_shown_count() {
    return display.shown_count;
}

int64_t display_last_shown_retrace() {
    return display.last_shown_retrace;
}

// Built from the kept copy, so later writes to vga_memory do not show here. Each call refills the
// same buffer, changing what earlier returned pointers see.
const uint32_t* display_last_shown_pixels() {
    for (int32_t i = 0; i < VGA_MEMORY_BYTES; ++i)
        display.shown_pixels[i] = display.shown_colours[display.shown_memory[i]];
    return display.shown_pixels;
}

// There is one watcher at a time; it outlasts display_close and is dropped by display_reset.
void display_watch_window(void (*watcher)(const uint32_t* pixels)) {
    display.window_watcher = watcher;
}
