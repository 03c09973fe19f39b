// SPDX-License-Identifier: MIT
// The picture track: the frames the play loop shows, each picture that
// differs from the one before encoded once and held until the next one.
// When every pass shows the same pictures, the first pass's packets serve
// every pass (each pass begins with a frame that needs none before it), so
// a long voice costs no more encoding than one pass.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "tools/video/video_codecs.h"
#include "tools/video/video_frames.h"
#include "tools/video/video_picture.h"
#include "tools/video/video_schedule.h"

struct VideoTimeline {
    VideoSchedule schedule;
    int64_t frames_shown;  // by the play loop before it stops
    int64_t end_cycles;    // when the file ends, in timer cycles
    bool passes_repeat;    // every pass shows the pictures of the first
};

class VideoTrack {
public:
    VideoTrack() = default;
    ~VideoTrack();
    VideoTrack(const VideoTrack&) = delete;
    VideoTrack& operator=(const VideoTrack&) = delete;

    bool begin(const std::string& animation, const VideoTimeline& timeline, const VideoCodecPlan& plan,
               const VideoEncodeOptions& options, const VideoLayout& layout, bool global_header,
               std::string& error);
    const AVCodecContext* encoder() const { return encoder_; }
    // The next packet in time order, timed in timer cycles (duration not
    // set); false at the end, with `error` empty, or on failure.
    bool next(AVPacket* packet, std::string& error);
    int64_t pictures_encoded() const { return pictures_encoded_; }
    bool replays_first_pass() const { return replaying_; }

private:
    bool open_encoder(std::string& error);
    bool send_picture(bool key, std::string& error);
    bool encode_first_pass(std::string& error);
    bool next_replayed(AVPacket* packet);
    bool next_encoded(AVPacket* packet, std::string& error);
    void drop_cache();

    std::string animation_;
    VideoTimeline timeline_{};
    VideoCodecPlan plan_{};
    VideoEncodeOptions options_{};
    VideoLayout layout_{};
    bool global_header_ = false;
    AVCodecContext* encoder_ = nullptr;
    VideoPictureConverter converter_;
    AVFrame* frame_ = nullptr;
    std::unique_ptr<VideoFrames> frames_;
    bool flushed_ = false;
    int64_t pictures_encoded_ = 0;
    // Replaying: the first pass's packets, and where the replay stands.
    bool replaying_ = false;
    std::vector<AVPacket*> cache_;
    int64_t pass_ = 0;
    size_t cache_index_ = 0;
};
