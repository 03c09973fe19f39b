// The frames an FLI file shows under the play loop, decoded one by one in
// its order: the first frame record once, then the records after it again
// and again from the ring position.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "anim/fli_format.h"
#include "anim/screen.h"
#include "pcsvc/file_services.h"
#include "tools/media/video_schedule.h"

class VideoFrames {
public:
    VideoFrames() = default;
    ~VideoFrames();
    VideoFrames(const VideoFrames&) = delete;
    VideoFrames& operator=(const VideoFrames&) = delete;

    // False with the reader's message when the file does not open.
    bool open(const std::string& path, std::string& error);
    const FliHeader& header() const { return header_; }
    // Decodes the next frame shown; false with the reader's message when its
    // record cannot be read.
    bool next(std::string& error);
    // The frame shown last (0 the first).
    int64_t shown() const { return shown_ - 1; }
    const Screen& screen() const { return *screen_; }
    // Whether the frame shown last looks different from the one before it.
    bool changed() const { return changed_; }

private:
    std::string path_;
    FileHandle handle_ = 0;
    bool open_ = false;
    FliHeader header_{};
    VideoSchedule schedule_{};
    Screen* screen_ = nullptr;
    int32_t ring_position_ = 0;
    int64_t shown_ = 0;
    bool changed_ = true;
    std::vector<uint8_t> before_;  // pixels and colour map of the frame before
};

// Whether every pass shows the same pictures as the first: true when the
// ring frame brings back exactly the first frame's pixels and colours, so
// that each pass starts from where the first did. Decodes frames 1 to N and
// the ring frame; false with the reader's message in `error` when one of
// them cannot be read.
bool video_frames_repeat_each_pass(const std::string& path, bool& repeats, std::string& error);
