// SPDX-License-Identifier: MIT
#include "tools/video/video_track.h"

#include "tools/video/video_output.h"

namespace {

// Packets of one pass kept for replaying; a pass that takes more is encoded
// again for every pass instead, so memory stays bounded.
constexpr int64_t CACHE_BYTES_MAX = 48ll << 20;

}  // namespace

// The free functions accept null pointers, so a track whose begin failed or was not called is torn
// down the same way.
VideoTrack::~VideoTrack() {
    drop_cache();
    av_frame_free(&frame_);
    avcodec_free_context(&encoder_);
}

// The loop takes each pointer by reference because av_packet_free also nulls it. A null entry left
// by a failed clone does no harm here.
void VideoTrack::drop_cache() {
    for (AVPacket*& packet : cache_) av_packet_free(&packet);
    cache_.clear();
}

// Also serves as a restart: the previous encoder is freed, the flush flag cleared and a new reader
// opened on the animation, so that encoding begins again at the first frame.
bool VideoTrack::open_encoder(std::string& error) {
    avcodec_free_context(&encoder_);
    const AVRational time_base{1, static_cast<int>(TIMER_HZ)};
    AVRational rate{};
    // The rate is the timer's cycles per second divided by the interval, reduced to fit an
    // AVRational. At 40 ms a frame the interval is 40 x 1,193,182 / 1000 cycles, which reduces to
    // 25/1.
    av_reduce(&rate.num, &rate.den, TIMER_HZ * timeline_.schedule.interval_cycles_den,
              timeline_.schedule.interval_cycles_num, 1 << 30);
    encoder_ = video_open_video_encoder(plan_, options_, layout_, time_base, rate, global_header_, error);
    flushed_ = false;
    frames_ = std::make_unique<VideoFrames>();
    return encoder_ != nullptr && frames_->open(animation_, error);
}

bool VideoTrack::begin(const std::string& animation, const VideoTimeline& timeline,
                       const VideoCodecPlan& plan, const VideoEncodeOptions& options,
                       const VideoLayout& layout, bool global_header, std::string& error) {
    animation_ = animation;
    timeline_ = timeline;
    plan_ = plan;
    options_ = options;
    layout_ = layout;
    global_header_ = global_header;
    frame_ = video_frame_alloc(layout, plan.pixel_format);
    if (frame_ == nullptr) {
        error = "out of memory";
        return false;
    }
    // The encoder goes first because open_encoder also opens frames_, whose source the converter
    // needs.
    if (!open_encoder(error) || !converter_.begin(layout, frames_->source(), plan.pixel_format, error)) {
        return false;
    }
    // When passes differ nothing is encoded yet: next() reads and encodes pictures as packets are
    // asked for.
    if (!timeline.passes_repeat) return true;
    if (!encode_first_pass(error)) return false;
    if (replaying_) return true;
    // Too big to keep: start again and encode every pass.
    drop_cache();
    // The pictures counted in the abandoned pass will be encoded again, so the count starts over.
    pictures_encoded_ = 0;
    return open_encoder(error);
}

// Encodes the reader's current canvas. The time comes from the frame's place in the whole
// timeline, so frames skipped as unchanged leave a gap in which the earlier picture stays up.
bool VideoTrack::send_picture(bool key, std::string& error) {
    if (!converter_.convert(frames_->canvas(), frame_)) {
        error = "out of memory";
        return false;
    }
    frame_->pts = video_schedule_instant_cycles(timeline_.schedule, frames_->shown());
    frame_->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    const int result = avcodec_send_frame(encoder_, frame_);
    if (result < 0) {
        error = std::string(plan_.video_encoder) + ": " + video_av_reason(result);
        return false;
    }
    ++pictures_encoded_;
    return true;
}

bool VideoTrack::encode_first_pass(std::string& error) {
    int64_t cached_bytes = 0;
    AVPacket* packet = av_packet_alloc();
    if (packet == nullptr) {
        error = "out of memory";
        return false;
    }
    bool ok = true;
    // Runs one step past the pass to flush the encoder: with 10 frames, steps 0 to 9 read frames
    // and step 10 sends the null frame that releases the packets still held.
    for (int64_t shown = 0; ok && shown <= timeline_.schedule.frames; ++shown) {
        const bool more = shown < timeline_.schedule.frames;
        if (more) {
            ok = frames_->next(error);
            // The first picture is forced to be a key frame, since every replayed pass starts from
            // it.
            if (ok && frames_->changed()) ok = send_picture(shown == 0, error);
        } else {
            ok = avcodec_send_frame(encoder_, nullptr) >= 0;
        }
        while (ok) {
            const int result = avcodec_receive_packet(encoder_, packet);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) break;
            if (result < 0) {
                error = std::string(plan_.video_encoder) + ": " + video_av_reason(result);
                ok = false;
                break;
            }
            cached_bytes += packet->size;
            // The clone holds its own reference to the data, so packet can be unreferenced and
            // filled again.
            cache_.push_back(av_packet_clone(packet));
            av_packet_unref(packet);
            if (cache_.back() == nullptr) {
                error = "out of memory";
                ok = false;
            }
        }
        // Stops early with the total above the limit, which is what leaves replaying_ false below
        // and makes begin start over.
        if (cached_bytes > CACHE_BYTES_MAX) break;
    }
    av_packet_free(&packet);
    if (!ok) return false;
    replaying_ = cached_bytes <= CACHE_BYTES_MAX;
    // One packet a picture, each in its frame's place: anything else would
    // not replay as the same pictures.
    if (replaying_ && static_cast<int64_t>(cache_.size()) != pictures_encoded_) {
        error = std::string(plan_.video_encoder) + ": packets do not match the pictures";
        return false;
    }
    return true;
}

bool VideoTrack::next_replayed(AVPacket* packet) {
    if (cache_index_ == cache_.size()) {
        cache_index_ = 0;
        ++pass_;
    }
    const AVPacket* cached = cache_[cache_index_];
    // Turns the packet's place in the first pass into its place in the whole file: with 10 frames
    // a pass, the packet of frame 3 becomes frame 23 when pass_ is 2.
    const int64_t shown =
        pass_ * timeline_.schedule.frames + video_schedule_shown_at(timeline_.schedule, cached->pts);
    // Cached packets are in time order, so the first one past the end finishes the track. The
    // index stays put, and a further call ends here too.
    if (shown >= timeline_.frames_shown) return false;
    av_packet_ref(packet, cached);
    // The time is worked out afresh from the frame number, so rounding does not build up over the
    // passes. Decode time equals presentation time, which relies on packets that are not
    // reordered.
    packet->pts = packet->dts = video_schedule_instant_cycles(timeline_.schedule, shown);
    ++cache_index_;
    return true;
}

// Drains the encoder before feeding it, because one picture sent may yield no packet yet, or
// several.
bool VideoTrack::next_encoded(AVPacket* packet, std::string& error) {
    for (;;) {
        const int result = avcodec_receive_packet(encoder_, packet);
        if (result == 0) return true;
        if (result == AVERROR_EOF) return false;
        if (result != AVERROR(EAGAIN)) {
            error = std::string(plan_.video_encoder) + ": " + video_av_reason(result);
            return false;
        }
        // The encoder wants the next picture that differs from the one
        // before, or the end.
        bool sent = false;
        // Frame numbers start at 0, so the last one read is frames_shown - 1. Unchanged frames are
        // read to advance the animation but are not sent.
        while (!sent && frames_->shown() + 1 < timeline_.frames_shown) {
            if (!frames_->next(error)) return false;
            if (frames_->changed() && !send_picture(frames_->shown() == 0, error)) return false;
            sent = frames_->changed();
        }
        if (!sent) {
            // A flush is sent once. After it the loop goes round again to collect the remaining
            // packets until the encoder reports its end.
            if (flushed_) return false;
            flushed_ = true;
            avcodec_send_frame(encoder_, nullptr);
        }
    }
}

bool VideoTrack::next(AVPacket* packet, std::string& error) {
    error.clear();
    return replaying_ ? next_replayed(packet) : next_encoded(packet, error);
}
