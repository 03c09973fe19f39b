// SPDX-License-Identifier: MIT
#include "tools/play/play_animation.h"

// Keeps one FLIC file open and its cursor's picture on the frame asked for. open() comes first and
// calls show() for frame 1 itself, so its success leaves a picture ready. Failure messages start
// with the path.
bool PlayAnimation::open(const std::string& path, std::string* error) {
    path_ = path;
    if (const ErrCode opened = records_.open(path_.c_str()); opened != ERR_OK) {
        *error = path_ + ": " + flic_error_text(opened);
        return false;
    }
    if (records_.info().frames <= 0) {
        *error = path_ + ": " + FLIC_NO_FRAMES_TEXT;
        return false;
    }
    return show(1, error);
}

bool PlayAnimation::show(int32_t position, std::string* error) {
    FlicCursor& cursor = records_.cursor();
    if (const ErrCode shown = flic_cursor_seek_frame(&cursor, position); shown != ERR_OK) {
        // The cursor stays before the record that failed.
        *error = path_ + ": " + flic_frame_problem(flic_cursor_next_record(&cursor) + 1, shown);
        return false;
    }
    return true;
}
