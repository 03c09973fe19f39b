// SPDX-License-Identifier: MIT
// The frames a FLIC file shows under the play loop, decoded one by one in
// its order by the library's cursor, read as FlicRecords reads each file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "anim/flic_reader.h"
#include "tools/media/flic_records.h"
#include "tools/media/video_schedule.h"

// What the export needs of a file's header.
struct VideoSource {
    bool classic;  // a 320 x 200 FLI read as the player reads it
    int32_t width, height;
    uint16_t frames;
    int32_t speed;  // 1/70 s units for FLI, milliseconds for FLC
    bool speed_in_ms;
    bool levels_8bit;               // the colour map's levels: 8-bit (FLC) or 6-bit (FLI)
    uint16_t aspect_dx, aspect_dy;  // 0 when the file does not say
    FlicPixelFormat pixel_format = FLIC_PIXELS_INDEXED;
};

// The play loop's timeline for the file's speed.
VideoSchedule video_source_schedule(const VideoSource& source);

class VideoFrames {
public:
    VideoFrames() = default;
    VideoFrames(const VideoFrames&) = delete;
    VideoFrames& operator=(const VideoFrames&) = delete;

    // False with the reader's message when the file does not open.
    bool open(const std::string& path, std::string& error);
    const VideoSource& source() const { return source_; }
    // Decodes the next frame shown; false with the reader's message when its
    // record cannot be read.
    bool next(std::string& error);
    // The frame shown last (0 the first).
    int64_t shown() const { return records_.cursor().shown - 1; }
    const uint8_t* pixels() const { return records_.pixels(); }
    const uint8_t* color_map() const { return records_.color_map(); }
    // The picture for drawing through the library's RGB view.
    FlicCanvas canvas() const { return records_.canvas(); }
    // Whether the frame shown last looks different from the one before it.
    bool changed() const { return changed_; }
    // The state the frame shown last leaves (its pixels and colour map), and
    // whether it looks the same as a state kept before.
    void keep_state(std::vector<uint8_t>& state) const;
    bool same_state(const std::vector<uint8_t>& state) const;

private:
    std::string path_;
    FlicRecords records_;
    VideoSource source_{};
    bool changed_ = true;
    std::vector<uint8_t> before_;  // pixels and colour map of the frame before
};

// Whether every pass shows the same pictures as the first: true when the
// ring frame brings back exactly the first frame's pixels and colours, so
// that each pass starts from where the first did. Decodes frames 1 to N and
// the ring frame; false with the reader's message in `error` when one of
// them cannot be read.
bool video_frames_repeat_each_pass(const std::string& path, bool& repeats, std::string& error);
