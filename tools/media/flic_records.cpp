// SPDX-License-Identifier: MIT
#include "tools/media/flic_records.h"

#include <cstring>

#include "anim/fli_format.h"
#include "anim/flic_rgb.h"
#include "anim/reader.h"
#include "tools/media/picture.h"

FlicRecords::~FlicRecords() {
    if (handle_ != 0) file_close(handle_);
    if (screen_ != nullptr) screen_free(screen_);
    if (reader_open_) flic_close(&reader_);
    flic_picture_free(picture_);
}

ErrCode FlicRecords::open(const char* path) {
    FliHeader header{};
    const int16_t opened = anim_open(path, &header);
    // Anything else the classic reader refuses as not its own goes to the
    // general reader, whose reason then stands.
    if (opened < 0 && opened != ERR_NOT_FLI) return opened;
    const bool classic_size = (header.width == FLI_WIDTH && header.height == FLI_HEIGHT) ||
                              (header.width == 0 && header.height == 0);
    // Pixels of 2 or 3 bytes mean nothing to the classic reader, as the
    // player and the video export see them too.
    const bool deep =
        header.depth == FLC_DEPTH_15 || header.depth == FLC_DEPTH_16 || header.depth == FLC_DEPTH_24;
    if (opened >= 0 && classic_size && !deep) return open_classic(static_cast<FileHandle>(opened), header);
    const ErrCode general = flic_open(path, &reader_);
    // An FLI whose size or depth the general reader refuses is read as
    // trelk reads every FLI file: at 320 x 200.
    if (general != ERR_OK && opened >= 0) return open_classic(static_cast<FileHandle>(opened), header);
    if (opened >= 0) file_close(static_cast<FileHandle>(opened));
    if (general != ERR_OK) return general;
    reader_open_ = true;
    info_ = reader_.info;
    return flic_picture_alloc(&info_, &picture_);
}

ErrCode FlicRecords::open_classic(FileHandle handle, const FliHeader& header) {
    handle_ = handle;
    const int32_t file_bytes = file_seek(handle_, 0, SEEK_FROM_END);
    if (file_bytes < 0 || file_seek(handle_, FLI_HEADER_BYTES, SEEK_FROM_START) < 0) return ERR_SEEK;
    info_ =
        FlicInfo{FLIC_VARIANT_FLI, FLI_WIDTH,  FLI_HEIGHT,         header.frames, header.speed, false, 0, 0,
                 FLI_HEADER_BYTES, file_bytes, FLIC_PIXELS_INDEXED};
    screen_ = screen_alloc_full();
    if (screen_ == nullptr) return ERR_NO_MEMORY;
    screen_clear(screen_);
    std::memset(screen_->color_map, 0, FLI_COLOR_MAP_BYTES);
    return ERR_OK;
}

bool FlicRecords::at_end() const {
    const int32_t position = classic() ? file_tell(handle_) : reader_.position;
    return position >= info_.file_bytes;
}

ErrCode FlicRecords::next() {
    if (!classic()) return flic_read_frame(&reader_, picture_);
    const bool first = loop_position_ == 0;
    const int16_t read = anim_read_frame(handle_, screen_, 0);
    if (read >= 0 && first) loop_position_ = file_tell(handle_);
    return read;
}

ErrCode FlicRecords::rewind_to_loop() {
    if (!classic()) return flic_rewind_to_loop(&reader_);
    return file_seek(handle_, loop_position_, SEEK_FROM_START) < 0 ? ERR_SEEK : ERR_OK;
}

const uint8_t* FlicRecords::pixels() const {
    return classic() ? screen_->pixels : picture_->canvas.pixels;
}

const uint8_t* FlicRecords::color_map() const {
    return classic() ? screen_->color_map : picture_->color_map;
}

FlicCanvas FlicRecords::canvas() const {
    if (!classic()) return picture_->canvas;
    return FlicCanvas{screen_->pixels, FLI_WIDTH, FLI_HEIGHT, screen_->color_map, FLIC_PIXELS_INDEXED};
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
