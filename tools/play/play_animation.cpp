/*
 * Keeps one decoded picture in step with a FLIC reader. Frames build on the picture before them,
 * so `position_` must always match what the picture holds: forward moves read on, and backward
 * moves start over from a blank picture.
 */
#include "tools/play/play_animation.h"

#include <cstring>

namespace {

std::string reader_message(const std::string& path, ErrCode code) {
    return path + ": " + flic_error_text(code);
}

}  // namespace

PlayAnimation::~PlayAnimation() {
    if (reader_open_) flic_close(&reader_);
    flic_picture_free(picture_);
}

bool PlayAnimation::open(const std::string& path, std::string* error) {
    path_ = path;
    return reopen(error);
}

bool PlayAnimation::reopen(std::string* error) {
    // The flag is cleared at once, so a failed open does not lead the destructor to close the
    // reader twice.
    if (reader_open_) flic_close(&reader_);
    reader_open_ = false;
    position_ = 0;
    if (const ErrCode opened = flic_open(path_.c_str(), &reader_); opened != ERR_OK) {
        *error = reader_message(path_, opened);
        return false;
    }
    reader_open_ = true;
    if (picture_ == nullptr) {
        if (const ErrCode made = flic_picture_alloc(&reader_.info, &picture_); made != ERR_OK) {
            *error = reader_message(path_, made);
            return false;
        }
    } else {
        // The picture is reused, so its pixels and colours are blanked: frame 1 must not be
        // decoded over leftovers from a later frame.
        const FlicCanvas& canvas = picture_->canvas;
        std::memset(canvas.pixels, 0,
                    static_cast<size_t>(canvas.width) * canvas.height * flic_bytes_per_pixel(canvas.format));
        std::memset(picture_->color_map, 0, sizeof picture_->color_map);
    }
    return read_next(error);
}

bool PlayAnimation::read_next(std::string* error) {
    if (const ErrCode read = flic_read_frame(&reader_, picture_); read != ERR_OK) {
        *error = reader_message(path_, read);
        return false;
    }
    ++position_;
    return true;
}

bool PlayAnimation::show(int32_t position, std::string* error) {
    if (position == position_) return true;
    const int32_t frames = reader_.info.frames;
    // In a 10-frame file, going from 10 to 1 takes this path and costs one frame, not a reopening.
    // If the ring frame cannot be read, decoding from the start gives frame 1 instead.
    if (position == 1 && position_ == frames && frames > 1) {
        // The ring frame turns the last frame back into the first; the next
        // pass reads on from frame 2.
        if (const ErrCode read = flic_read_frame(&reader_, picture_); read != ERR_OK) return reopen(error);
        if (const ErrCode rewound = flic_rewind_to_loop(&reader_); rewound != ERR_OK) {
            *error = reader_message(path_, rewound);
            return false;
        }
        position_ = 1;
        return true;
    }
    // Going from 5 to 3 reopens at frame 1 and then reads 2 and 3 below. Asking for 1 reopens even
    // from position 0, where an earlier open failed.
    if (position < position_ || position == 1) {
        if (!reopen(error)) return false;
    }
    while (position_ < position) {
        if (!read_next(error)) return false;
    }
    return true;
}
