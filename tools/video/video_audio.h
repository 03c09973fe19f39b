// SPDX-License-Identifier: MIT
// The voice's track: the voice as the driver plays it, at the encoder's
// rate, encoded frame by frame and written up to the moment asked for.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "tools/video/video_output.h"
#include "tools/video/video_voice.h"

class VideoAudioTrack {
public:
    VideoAudioTrack() = default;
    ~VideoAudioTrack();
    VideoAudioTrack(const VideoAudioTrack&) = delete;
    VideoAudioTrack& operator=(const VideoAudioTrack&) = delete;

    // `encoder` stays the caller's. `frames` is what the voice plays at the
    // encoder's rate, counted before.
    bool begin(const std::string& voice_path, AVCodecContext* encoder, int64_t frames, std::string& error);
    // Encodes and writes the sound that starts before `seconds`.
    bool write_until(double seconds, VideoOutput& output, std::string& error);
    // The rest of the sound and what the encoder still holds.
    bool finish(VideoOutput& output, std::string& error);
    double seconds_done() const;

private:
    bool encode_frame(VideoOutput& output, std::string& error);
    bool drain(VideoOutput& output, std::string& error);

    std::string path_;
    VideoVoice voice_;
    AVCodecContext* encoder_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    std::vector<int16_t> samples_;
    int32_t frame_size_ = 0;
    int64_t frames_total_ = 0;
    int64_t frames_done_ = 0;
};
