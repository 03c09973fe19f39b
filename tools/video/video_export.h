// SPDX-License-Identifier: MIT
// flitool export to a video file: the animation as the player shows it,
// frame 1 once and then its passes for as long as the voice sounds, each
// frame at the instant the player's clock schedules it, with the voice as
// the player's driver plays it.
#pragma once
#include <cstdint>
#include <string>

#include "tools/outputs/output_bounds.h"
#include "tools/video/video_codecs.h"
#include "tools/video/video_picture.h"

// A pace in place of the file's speed: FLI steps of 65 clock units, or
// frames a second; neither when both are 0.
struct VideoPace {
    int32_t speed = 0;
    double fps = 0;
};

struct VideoExportRequest {
    std::string animation;
    std::string voice;   // empty: no sound, and `loops` passes
    std::string output;  // "-" for standard output, with `to` naming the container
    std::string to;
    VideoSizeRequest size;
    VideoEncodeOptions encode;
    int32_t loops = 1;
    VideoPace pace;
    bool force = false;  // replace an existing file that is not a video
    // Bounds the user gave (0: none): the video ends after this many frames
    // or seconds. Without either, a video longer than
    // OUTPUT_UNBOUNDED_SECONDS_MAX is refused.
    int64_t max_frames = 0;
    double max_seconds = 0;
};

struct VideoExportSummary {
    double seconds = 0;
    int64_t frames = 0;  // video frames in the file
    int64_t frames_shown = 0;
    int64_t pictures_encoded = 0;
    int32_t width = 0, height = 0;
    std::string codecs;
};

// The sample rate of the voice in every export.
constexpr int32_t VIDEO_AUDIO_RATE_HZ = 48000;

// Writes the file under a temporary name and gives it its name only when it
// is whole; false with a one-line reason, nothing left behind. The
// libraries' own notes are kept to errors: the reason says what went wrong.
bool video_export(const VideoExportRequest& request, VideoExportSummary& summary, std::string& error);
