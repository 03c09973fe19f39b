// SPDX-License-Identifier: MIT
// The containers flitool export writes and the encoders each one gets:
// chosen from the output name and the options, and opened with the
// settings the export relies on.
#pragma once
#include <cstdint>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "tools/video/video_picture.h"

enum class VideoContainer { MP4, MKV, WEBM, MOV };

struct VideoEncodeOptions {
    bool lossless = false;
    int32_t crf = -1;    // -1: the encoder's default
    std::string preset;  // empty: the encoder's default
};

struct VideoCodecPlan {
    const char* muxer;
    const char* video_encoder;
    const char* video_name;
    AVPixelFormat pixel_format;
    bool video_lossless;
    const char* audio_encoder;
    const char* audio_name;
    bool audio_lossless;
};

// The container an output name asks for by its extension; false when it
// names none of them.
bool video_container_for(const std::string& name, VideoContainer& container);
// Whether libavformat would write `name` as a moving picture: one of the
// containers above or another it knows by the extension (not a GIF or
// numbered images, which the frame export makes itself).
bool video_file_name(const std::string& name);
// "MP4 (.mp4), Matroska (.mkv), WebM (.webm) and QuickTime (.mov)"
std::string video_container_list();
// The encoders for a container; false with a reason when the options do not
// suit them.
bool video_codec_plan(VideoContainer container, const VideoEncodeOptions& options, VideoCodecPlan& plan,
                      std::string& error);

// An opened video encoder for frames of the layout, timed in `time_base`
// at a nominal `frame_rate`. It reorders no frames and makes a frame it is
// given as a key frame (pict_type I) one that needs no frame before it, so
// that a stretch of its packets that starts at one can be played again.
AVCodecContext* video_open_video_encoder(const VideoCodecPlan& plan, const VideoEncodeOptions& options,
                                         const VideoLayout& layout, AVRational time_base,
                                         AVRational frame_rate, bool global_header, std::string& error);
// An opened audio encoder for 1 or 2 channels at `rate_hz`.
AVCodecContext* video_open_audio_encoder(const VideoCodecPlan& plan, int32_t rate_hz, int channels,
                                         bool global_header, std::string& error);
