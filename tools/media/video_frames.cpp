#include "tools/media/video_frames.h"

#include <cstring>

#include "anim/errors.h"
#include "anim/reader.h"

VideoSchedule video_source_schedule(const VideoSource& source) {
    if (source.speed_in_ms) return video_schedule_for_ms(source.frames, source.speed);
    return video_schedule_for(source.frames, static_cast<int16_t>(source.speed));
}

VideoFrames::~VideoFrames() {
    if (open_) file_close(handle_);
    if (screen_ != nullptr) screen_free(screen_);
    if (reader_open_) flic_close(&reader_);
    flic_picture_free(picture_);
}

const uint8_t* VideoFrames::pixels() const {
    return source_.classic ? screen_->pixels : picture_->canvas.pixels;
}

const uint8_t* VideoFrames::color_map() const {
    return source_.classic ? screen_->color_map : picture_->color_map;
}

FlicCanvas VideoFrames::canvas() const {
    if (source_.classic) return {screen_->pixels, FLI_WIDTH, FLI_HEIGHT, screen_->color_map};
    return picture_->canvas;
}

// The state a frame leaves: what the screen shows from it.
void VideoFrames::keep_state(std::vector<uint8_t>& state) const {
    state.assign(pixels(), pixels() + pixel_bytes());
    state.insert(state.end(), color_map(), color_map() + FLI_COLOR_MAP_BYTES);
}

bool VideoFrames::same_state(const std::vector<uint8_t>& state) const {
    if (state.size() != static_cast<size_t>(pixel_bytes() + FLI_COLOR_MAP_BYTES)) return false;
    if (std::memcmp(pixels(), state.data(), static_cast<size_t>(pixel_bytes())) != 0) return false;
    // A 6-bit map shows only 6 bits of each level, as the DAC keeps them.
    const uint8_t shown_bits = source_.levels_8bit ? 0xFF : 0x3F;
    for (int32_t i = 0; i < FLI_COLOR_MAP_BYTES; ++i) {
        if ((color_map()[i] & shown_bits) != (state[static_cast<size_t>(pixel_bytes() + i)] & shown_bits))
            return false;
    }
    return true;
}

bool VideoFrames::open(const std::string& path, std::string& error) {
    path_ = path;
    FliHeader header{};
    const int16_t opened = anim_open(path.c_str(), &header);
    // Anything the classic reader does not take as a 320 x 200 FLI, and FLI
    // files of a deep-colour depth, go to the general reader, whose message
    // then stands.
    const bool classic_size = (header.width == FLI_WIDTH && header.height == FLI_HEIGHT) ||
                              (header.width == 0 && header.height == 0);
    const bool deep =
        header.depth == FLC_DEPTH_15 || header.depth == FLC_DEPTH_16 || header.depth == FLC_DEPTH_24;
    if (opened < 0 || !classic_size || deep) {
        if (opened >= 0) file_close(static_cast<FileHandle>(opened));
        if (opened < 0 && opened != ERR_NOT_FLI) {
            error = path + ": " + anim_error_text(opened);
            return false;
        }
        return open_general(path, error);
    }
    handle_ = static_cast<FileHandle>(opened);
    open_ = true;
    source_ = VideoSource{true, FLI_WIDTH, FLI_HEIGHT, header.frames, header.speed, false, false, 0, 0};
    schedule_ = video_source_schedule(source_);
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

bool VideoFrames::open_general(const std::string& path, std::string& error) {
    const ErrCode opened = flic_open(path.c_str(), &reader_);
    if (opened != ERR_OK) {
        error = path + ": " + flic_error_text(opened);
        return false;
    }
    reader_open_ = true;
    const FlicInfo& info = reader_.info;
    const bool flc = info.variant == FLIC_VARIANT_FLC;
    source_ = VideoSource{false,          info.width,       info.height, static_cast<uint16_t>(info.frames),
                          info.speed,     info.speed_in_ms, flc,         info.aspect_dx,
                          info.aspect_dy, info.pixel_format};
    schedule_ = video_source_schedule(source_);
    // A new picture is all 0: black pixels and a black map.
    const ErrCode made = flic_picture_alloc(&info, &picture_);
    if (made != ERR_OK) {
        error = path + ": " + flic_error_text(made);
        return false;
    }
    return true;
}

bool VideoFrames::next(std::string& error) {
    const int32_t record = video_schedule_record(schedule_, shown_);
    ErrCode read = ERR_OK;
    if (source_.classic) {
        if (record == 1) file_seek(handle_, ring_position_, SEEK_FROM_START);
        read = anim_read_frame(handle_, screen_, 0);
        if (read >= 0 && shown_ == 0) ring_position_ = file_tell(handle_);
    } else {
        if (record == 1 && shown_ > 1) read = flic_rewind_to_loop(&reader_);
        if (read >= 0) read = flic_read_frame(&reader_, picture_);
    }
    if (read < 0) {
        error = path_ + ": frame " + std::to_string(shown_ + 1) + ": " + flic_error_text(read);
        return false;
    }
    changed_ = shown_ == 0 || !same_state(before_);
    if (changed_) keep_state(before_);
    ++shown_;
    return true;
}

bool video_frames_repeat_each_pass(const std::string& path, bool& repeats, std::string& error) {
    VideoFrames frames;
    if (!frames.open(path, error)) return false;
    std::vector<uint8_t> first;
    for (int64_t shown = 0; shown <= frames.source().frames; ++shown) {
        if (!frames.next(error)) return false;
        if (shown == 0) frames.keep_state(first);
    }
    repeats = frames.same_state(first);
    return true;
}
