// SPDX-License-Identifier: MIT
// The container being written: its streams made from opened encoders, and
// packets handed to it in time order. Everything is released on every way
// out; the file is complete only after finish().
#pragma once
#include <cstdint>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

class VideoOutput {
public:
    VideoOutput() = default;
    ~VideoOutput();
    VideoOutput(const VideoOutput&) = delete;
    VideoOutput& operator=(const VideoOutput&) = delete;

    // Whether the muxer wants codec headers in the stream parameters, which
    // the encoders must know before they open.
    static bool wants_global_header(const char* muxer);
    // Writes the header at `path`. `audio` may be null. `name` is the file
    // name errors are reported with.
    bool begin(const std::string& path, const std::string& name, const char* muxer,
               const AVCodecContext* video, const AVCodecContext* audio, std::string& error);
    static constexpr int VIDEO = 0;
    static constexpr int AUDIO = 1;
    // A packet timed in its encoder's time base, for stream VIDEO or AUDIO.
    bool write(AVPacket* packet, int stream, std::string& error);
    bool finish(std::string& error);

private:
    std::string name_;
    AVFormatContext* format_ = nullptr;
    AVRational codec_time_base_[2] = {};
    int64_t audio_lead_in_ = 0;  // added to audio times, in samples
};

// "Invalid argument" and the like, for an libav error code.
std::string video_av_reason(int code);
