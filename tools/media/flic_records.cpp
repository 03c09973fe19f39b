// SPDX-License-Identifier: MIT
#include "tools/media/flic_records.h"

#include "anim/fli_format.h"
#include "anim/flic_rgb.h"
#include "tools/media/picture.h"

FlicRecords::~FlicRecords() {
    if (reader_open_) flic_close(&reader_);
    flic_picture_free(picture_);
}

ErrCode FlicRecords::open(const char* path) {
    if (const ErrCode opened = flic_open_as_played(path, &reader_); opened != ERR_OK) return opened;
    reader_open_ = true;
    info_ = reader_.info;
    return flic_picture_alloc(&info_, &picture_);
}

bool FlicRecords::at_end() const {
    return reader_.position >= info_.file_bytes;
}

ErrCode FlicRecords::next() {
    return flic_read_frame(&reader_, picture_);
}

ErrCode FlicRecords::rewind_to_loop() {
    return flic_rewind_to_loop(&reader_);
}

const uint8_t* FlicRecords::pixels() const {
    return picture_->canvas.pixels;
}

const uint8_t* FlicRecords::color_map() const {
    return picture_->color_map;
}

FlicCanvas FlicRecords::canvas() const {
    return picture_->canvas;
}

std::array<uint8_t, FLI_COLOR_MAP_BYTES> FlicRecords::shown_palette() const {
    std::array<uint8_t, FLI_COLOR_MAP_BYTES> palette{};
    flic_palette_rgb(color_map(), info_.variant, palette.data());
    return palette;
}

void FlicRecords::line_rgb(int32_t line, uint8_t* rgb) const {
    const FlicCanvas picture = canvas();
    flic_line_rgb(&picture, info_.variant, line, rgb);
}

std::string flic_frame_problem(int32_t frame, ErrCode code) {
    return "frame " + std::to_string(frame) + ": " + flic_error_text(code);
}

std::string flic_play_problem(const char* path) {
    FlicRecords records;
    if (const ErrCode opened = records.open(path); opened != ERR_OK) return flic_error_text(opened);
    if (records.info().frames <= 0) return FLIC_NO_FRAMES_TEXT;
    for (int32_t frame = 1; frame <= records.info().frames; ++frame) {
        if (const ErrCode read = records.next(); read < 0) return flic_frame_problem(frame, read);
    }
    return "";
}
