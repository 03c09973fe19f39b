#include "tools/media/video_frames.h"

#include <cstring>

#include "anim/errors.h"
#include "anim/reader.h"

namespace {

// The state a frame leaves: what the screen shows from it.
void keep_state(const Screen& screen, std::vector<uint8_t>& state) {
    state.assign(screen.pixels, screen.pixels + FLI_PIXEL_BYTES);
    state.insert(state.end(), screen.color_map, screen.color_map + FLI_COLOR_MAP_BYTES);
}

bool same_state(const Screen& screen, const std::vector<uint8_t>& state) {
    if (state.size() != static_cast<size_t>(FLI_PIXEL_BYTES + FLI_COLOR_MAP_BYTES)) return false;
    if (std::memcmp(screen.pixels, state.data(), FLI_PIXEL_BYTES) != 0) return false;
    // The DAC keeps 6 bits of each level.
    for (int32_t i = 0; i < FLI_COLOR_MAP_BYTES; ++i) {
        if ((screen.color_map[i] & 0x3F) != (state[FLI_PIXEL_BYTES + i] & 0x3F)) return false;
    }
    return true;
}

}  // namespace

VideoFrames::~VideoFrames() {
    if (open_) file_close(handle_);
    if (screen_ != nullptr) screen_free(screen_);
}

bool VideoFrames::open(const std::string& path, std::string& error) {
    path_ = path;
    const int16_t opened = anim_open(path.c_str(), &header_);
    if (opened < 0) {
        error = path + ": " + anim_error_text(opened);
        return false;
    }
    handle_ = static_cast<FileHandle>(opened);
    open_ = true;
    schedule_ = video_schedule_for(header_.frames, header_.speed);
    screen_ = screen_alloc_full();
    if (screen_ == nullptr) {
        error = anim_error_text(ERR_NO_MEMORY);
        return false;
    }
    // The mode 13h screen starts black, with a black DAC.
    screen_clear(screen_);
    std::memset(screen_->color_map, 0, FLI_COLOR_MAP_BYTES);
    return true;
}

bool VideoFrames::next(std::string& error) {
    const int32_t record = video_schedule_record(schedule_, shown_);
    if (record == 1) file_seek(handle_, ring_position_, SEEK_FROM_START);
    const ErrCode read = anim_read_frame(handle_, screen_, 0);
    if (read < 0) {
        error = path_ + ": frame " + std::to_string(shown_ + 1) + ": " + anim_error_text(read);
        return false;
    }
    if (shown_ == 0) ring_position_ = file_tell(handle_);
    changed_ = shown_ == 0 || !same_state(*screen_, before_);
    if (changed_) keep_state(*screen_, before_);
    ++shown_;
    return true;
}

bool video_frames_repeat_each_pass(const std::string& path, bool& repeats, std::string& error) {
    VideoFrames frames;
    if (!frames.open(path, error)) return false;
    std::vector<uint8_t> first;
    for (int64_t shown = 0; shown <= frames.header().frames; ++shown) {
        if (!frames.next(error)) return false;
        if (shown == 0) keep_state(frames.screen(), first);
    }
    repeats = same_state(frames.screen(), first);
    return true;
}
