// SPDX-License-Identifier: MIT
#include "tools/media/video_frames.h"

#include <cstring>

#include "anim/errors.h"

// The speed's unit decides the path: a millisecond speed goes through whole at 32 bits, while the
// other kind is cut to 16 bits, the width video_schedule_for takes.
VideoSchedule video_source_schedule(const VideoSource& source) {
    if (source.speed_in_ms) return video_schedule_for_ms(source.frames, source.speed);
    return video_schedule_for(source.frames, static_cast<int16_t>(source.speed));
}

// The state a frame leaves: what the screen shows from it.
void VideoFrames::keep_state(std::vector<uint8_t>& state) const {
    state.assign(pixels(), pixels() + records_.pixel_bytes());
    state.insert(state.end(), color_map(), color_map() + FLI_COLOR_MAP_BYTES);
}

// A state is the pixels followed by the colour map, so the size test must pass before either part
// is compared; an empty state, as before_ is at first, matches nothing.
bool VideoFrames::same_state(const std::vector<uint8_t>& state) const {
    if (state.size() != static_cast<size_t>(records_.pixel_bytes() + FLI_COLOR_MAP_BYTES)) return false;
    if (std::memcmp(pixels(), state.data(), static_cast<size_t>(records_.pixel_bytes())) != 0) return false;
    // A 6-bit map shows only 6 bits of each level, as the DAC keeps them.
    const uint8_t shown_bits = source_.levels_8bit ? 0xFF : 0x3F;
    // With 6-bit levels the mask is 0x3F, so 0x7F and 0x3F count as the same level; with 8-bit
    // levels they differ.
    for (int32_t i = 0; i < FLI_COLOR_MAP_BYTES; ++i) {
        if ((color_map()[i] & shown_bits) !=
            (state[static_cast<size_t>(records_.pixel_bytes() + i)] & shown_bits))
            return false;
    }
    return true;
}

bool VideoFrames::open(const std::string& path, std::string& error) {
    path_ = path;
    if (const ErrCode opened = records_.open(path.c_str()); opened != ERR_OK) {
        error = path + ": " + flic_error_text(opened);
        return false;
    }
    const FlicInfo& info = records_.info();
    source_ = VideoSource{records_.classic(),
                          info.width,
                          info.height,
                          static_cast<uint16_t>(info.frames),
                          info.speed,
                          info.speed_in_ms,
                          records_.levels_8bit(),
                          info.aspect_dx,
                          info.aspect_dy,
                          info.pixel_format};
    return true;
}

bool VideoFrames::next(std::string& error) {
    // Asked before records_.next() runs, so that the message names the record being tried; the + 1
    // makes the number in the message count from 1.
    const int32_t record = flic_cursor_next_record(&records_.cursor());
    if (const ErrCode read = records_.next(); read < 0) {
        error = path_ + ": " + flic_frame_problem(record + 1, read);
        return false;
    }
    // The first frame counts as changed without a comparison, since before_ holds nothing yet.
    // Later, before_ is rewritten only on a change, because an unchanged frame looks the same as
    // the state already kept.
    changed_ = records_.cursor().shown == 1 || !same_state(before_);
    if (changed_) keep_state(before_);
    return true;
}

bool video_frames_repeat_each_pass(const std::string& path, bool& repeats, std::string& error) {
    VideoFrames frames;
    if (!frames.open(path, error)) return false;
    std::vector<uint8_t> first;
    // The bound is inclusive: with 3 frames the loop decodes 4 times, the last being the ring
    // frame, which is then compared with the state kept at shown 0.
    for (int64_t shown = 0; shown <= frames.source().frames; ++shown) {
        if (!frames.next(error)) return false;
        if (shown == 0) frames.keep_state(first);
    }
    repeats = frames.same_state(first);
    return true;
}
