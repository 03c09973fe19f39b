// SPDX-License-Identifier: MIT
#include "tools/play/play_animation.h"

#include <cstring>

bool PlayAnimation::open(const std::string& path, std::string* error) {
    path_ = path;
    return reopen(error);
}

void PlayAnimation::take_picture() {
    picture_.canvas = records_->canvas();
    std::memcpy(picture_.color_map, records_->color_map(), sizeof picture_.color_map);
    picture_.canvas.color_map = picture_.color_map;
}

bool PlayAnimation::reopen(std::string* error) {
    // A fresh reader starts from a black picture, as the file's first frame expects.
    records_ = std::make_unique<FlicRecords>();
    position_ = 0;
    if (const ErrCode opened = records_->open(path_.c_str()); opened != ERR_OK) {
        *error = path_ + ": " + flic_error_text(opened);
        return false;
    }
    if (records_->info().frames <= 0) {
        *error = path_ + ": " + FLIC_NO_FRAMES_TEXT;
        return false;
    }
    return read_next(error);
}

bool PlayAnimation::read_next(std::string* error) {
    if (const ErrCode read = records_->next(); read != ERR_OK) {
        *error = path_ + ": " + flic_frame_problem(position_ + 1, read);
        return false;
    }
    ++position_;
    take_picture();
    return true;
}

bool PlayAnimation::show(int32_t position, std::string* error) {
    if (position == position_) return true;
    const int32_t frames = info().frames;
    if (position == 1 && position_ == frames && frames > 1) {
        // The ring frame turns the last frame back into the first; the next
        // pass reads on from frame 2.
        if (records_->next() != ERR_OK) return reopen(error);
        if (const ErrCode rewound = records_->rewind_to_loop(); rewound != ERR_OK) {
            *error = path_ + ": " + flic_error_text(rewound);
            return false;
        }
        position_ = 1;
        take_picture();
        return true;
    }
    if (position < position_ || position == 1) {
        if (!reopen(error)) return false;
    }
    while (position_ < position) {
        if (!read_next(error)) return false;
    }
    return true;
}
