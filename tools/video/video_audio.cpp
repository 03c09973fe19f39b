// SPDX-License-Identifier: MIT
#include "tools/video/video_audio.h"

#include <algorithm>

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace {

// Frames a frame holds when the encoder takes any number.
constexpr int32_t VARIABLE_FRAME_SIZE = 4096;

// Interleaved 16-bit stereo into the encoder's sample format and channels
// (mono takes the left, which is the right too).
void put_samples(const int16_t* in, int32_t frames, AVFrame* frame) {
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    // One or two channels are expected: the input holds two samples a frame, so a third channel
    // would read into the next frame.
    const int channels = frame->ch_layout.nb_channels;
    for (int32_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            const int16_t value = in[2 * i + c];
            // Packed formats interleave in one plane, planar ones have a plane per channel. Frame
            // 3 of the right channel goes to index 7 of plane 0 when packed, and to index 3 of
            // plane 1 when planar.
            const int32_t index = planar ? i : channels * i + c;
            uint8_t* plane = frame->extended_data[planar ? c : 0];
            switch (av_get_packed_sample_fmt(format)) {
                case AV_SAMPLE_FMT_S16:
                    reinterpret_cast<int16_t*>(plane)[index] = value;
                    break;
                case AV_SAMPLE_FMT_S32:
                    // Moves the 16 bits into the upper half. The extreme -32768 becomes exactly
                    // -2147483648, so the product still fits.
                    reinterpret_cast<int32_t*>(plane)[index] = int32_t{value} * 65536;
                    break;
                case AV_SAMPLE_FMT_FLT:
                    // Maps -32768 to -1.0 and 32767 to just under 1.0.
                    reinterpret_cast<float*>(plane)[index] = static_cast<float>(value) / 32768.0f;
                    break;
                default:
                    break;
            }
        }
    }
}

bool format_supported(AVSampleFormat format) {
    // Reduced to the packed form, so planar variants pass as well. The list has to match the cases
    // in put_samples, which writes nothing for a format it does not know.
    const AVSampleFormat packed = av_get_packed_sample_fmt(format);
    return packed == AV_SAMPLE_FMT_S16 || packed == AV_SAMPLE_FMT_S32 || packed == AV_SAMPLE_FMT_FLT;
}

}  // namespace

// The encoder is not freed here, since it belongs to the caller. Both calls accept null, so a
// track that never began, or failed halfway through begin, can be destroyed too.
VideoAudioTrack::~VideoAudioTrack() {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
}

bool VideoAudioTrack::begin(const std::string& voice_path, AVCodecContext* encoder, int64_t frames,
                            std::string& error) {
    path_ = voice_path;
    encoder_ = encoder;
    frames_total_ = frames;
    if (!format_supported(encoder->sample_fmt)) {
        error = std::string("no conversion to ") + av_get_sample_fmt_name(encoder->sample_fmt) + " samples";
        return false;
    }
    const bool any_size = (encoder->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0;
    // The encoder has to be open already, because opening is what sets frame_size. It stays 0 for
    // encoders without a fixed size.
    frame_size_ = any_size || encoder->frame_size <= 0 ? VARIABLE_FRAME_SIZE : encoder->frame_size;
    if (!voice_.open(voice_path, static_cast<uint32_t>(encoder->sample_rate), error)) return false;
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    // Two samples a frame even for a mono encoder, because put_samples reads stereo input.
    samples_.resize(2 * static_cast<size_t>(frame_size_));
    if (frame_ == nullptr || packet_ == nullptr) {
        error = "out of memory";
        return false;
    }
    frame_->format = encoder->sample_fmt;
    frame_->sample_rate = encoder->sample_rate;
    // The buffers allocated below are sized from this count, so it has to be a full frame here.
    // encode_frame lowers it for a shorter read.
    frame_->nb_samples = frame_size_;
    if (av_channel_layout_copy(&frame_->ch_layout, &encoder->ch_layout) < 0 ||
        av_frame_get_buffer(frame_, 0) < 0) {
        error = "out of memory";
        return false;
    }
    return true;
}

double VideoAudioTrack::seconds_done() const {
    return static_cast<double>(frames_done_) / encoder_->sample_rate;
}

bool VideoAudioTrack::drain(VideoOutput& output, std::string& error) {
    for (;;) {
        const int result = avcodec_receive_packet(encoder_, packet_);
        // EAGAIN means the encoder wants more input, EOF that it has been flushed. Either way
        // nothing is left to write for now.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
        if (result < 0) {
            error = std::string(encoder_->codec->name) + ": " + video_av_reason(result);
            return false;
        }
        const bool written = output.write(packet_, VideoOutput::AUDIO, error);
        // Released before the result is looked at, so a failed write leaks nothing.
        av_packet_unref(packet_);
        if (!written) return false;
    }
}

bool VideoAudioTrack::encode_frame(VideoOutput& output, std::string& error) {
    // The voice may be cut short of its end by the export's bounds.
    const auto wanted = static_cast<int32_t>(std::min<int64_t>(frame_size_, frames_total_ - frames_done_));
    const int32_t got = voice_.read(samples_.data(), wanted);
    if (got < 0) {
        error = path_ + ": read failed";
        return false;
    }
    if (got == 0 || frames_done_ + got > frames_total_) {
        // The file is not what it was when it was measured.
        error = path_ + ": the voice changed while it was being exported";
        return false;
    }
    // The encoder may still hold a reference to the samples sent last time; this gives the frame a
    // buffer of its own in that case.
    if (av_frame_make_writable(frame_) < 0) {
        error = "out of memory";
        return false;
    }
    frame_->nb_samples = got;
    put_samples(samples_.data(), got, frame_);
    // Counted in sample frames, the encoder's time base, and taken before the count advances:
    // frames of 1024 get 0, 1024, 2048.
    frame_->pts = frames_done_;
    frames_done_ += got;
    const int result = avcodec_send_frame(encoder_, frame_);
    if (result < 0) {
        error = std::string(encoder_->codec->name) + ": " + video_av_reason(result);
        return false;
    }
    return drain(output, error);
}

bool VideoAudioTrack::write_until(double seconds, VideoOutput& output, std::string& error) {
    // Whole encoder frames are written, so the sound can run past the moment by less than one.
    // With 1024 samples at 48000 Hz and 0.05 s asked for, three frames go out, up to 0.064 s.
    while (frames_done_ < frames_total_ && seconds_done() < seconds) {
        if (!encode_frame(output, error)) return false;
    }
    return true;
}

bool VideoAudioTrack::finish(VideoOutput& output, std::string& error) {
    while (frames_done_ < frames_total_) {
        if (!encode_frame(output, error)) return false;
    }
    // A null frame starts the flush. The encoder takes no more sound after it, so this comes last
    // and once.
    const int result = avcodec_send_frame(encoder_, nullptr);
    if (result < 0) {
        error = std::string(encoder_->codec->name) + ": " + video_av_reason(result);
        return false;
    }
    return drain(output, error);
}
