// SPDX-License-Identifier: MIT
#include "tools/media/flic_records.h"

#include "anim/fli_format.h"
#include "tools/media/picture.h"

FlicRecords::~FlicRecords() {
    // The cursor is closed only if open() succeeded with it.
    if (open_) flic_cursor_close(&cursor_);
}

ErrCode FlicRecords::open(const char* path) {
    if (const ErrCode opened = flic_cursor_open(path, &cursor_); opened != ERR_OK) return opened;
    open_ = true;
    // A copy of the header, which the size and format accessors read from then on.
    info_ = cursor_.reader.info;
    return ERR_OK;
}

bool FlicRecords::at_end() const {
    return cursor_.reader.position >= info_.file_bytes;
}

const uint8_t* FlicRecords::pixels() const {
    return cursor_.picture->canvas.pixels;
}

const uint8_t* FlicRecords::color_map() const {
    return cursor_.picture->color_map;
}

FlicCanvas FlicRecords::canvas() const {
    return cursor_.picture->canvas;
}

std::array<uint8_t, FLI_COLOR_MAP_BYTES> FlicRecords::shown_palette() const {
    std::array<uint8_t, FLI_COLOR_MAP_BYTES> palette{};
    flic_cursor_palette_rgb(&cursor_, palette.data());
    return palette;
}

void FlicRecords::line_rgb(int32_t line, uint8_t* rgb) const {
    flic_cursor_line_rgb(&cursor_, line, rgb);
}

std::string flic_frame_problem(int32_t frame, ErrCode code) {
    return "frame " + std::to_string(frame) + ": " + flic_error_text(code);
}

// The local FlicRecords closes the file on each way out, including the early returns.
std::string flic_play_problem(const char* path) {
    FlicRecords records;
    if (const ErrCode opened = records.open(path); opened != ERR_OK) return flic_error_text(opened);
    if (records.info().frames <= 0) return FLIC_NO_FRAMES_TEXT;
    // Frames are decoded in order from the first, each onto the picture left by the one before, so
    // the number reported is that of the first frame that fails.
    for (int32_t frame = 1; frame <= records.info().frames; ++frame) {
        // Only a negative code ends the check, while open() above has to give exactly ERR_OK.
        if (const ErrCode read = records.next(); read < 0) return flic_frame_problem(frame, read);
    }
    return "";
}
