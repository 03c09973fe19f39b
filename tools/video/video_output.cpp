// SPDX-License-Identifier: MIT
#include "tools/video/video_output.h"

extern "C" {
#include <libavutil/opt.h>
}

std::string video_av_reason(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

VideoOutput::~VideoOutput() {
    if (format_ == nullptr) return;
    if (format_->pb != nullptr) avio_closep(&format_->pb);
    avformat_free_context(format_);
}

bool VideoOutput::wants_global_header(const char* muxer) {
    const AVOutputFormat* format = av_guess_format(muxer, nullptr, nullptr);
    return format != nullptr && (format->flags & AVFMT_GLOBALHEADER) != 0;
}

bool VideoOutput::begin(const std::string& path, const std::string& name, const char* muxer,
                        const AVCodecContext* video, const AVCodecContext* audio, std::string& error) {
    name_ = name;
    int result = avformat_alloc_output_context2(&format_, nullptr, muxer, nullptr);
    if (result < 0) {
        error = name + ": " + video_av_reason(result);
        return false;
    }
    const AVCodecContext* encoders[2] = {video, audio};
    for (int s = 0; s < 2; ++s) {
        if (encoders[s] == nullptr) continue;
        AVStream* stream = avformat_new_stream(format_, nullptr);
        if (stream == nullptr || avcodec_parameters_from_context(stream->codecpar, encoders[s]) < 0) {
            error = name + ": out of memory";
            return false;
        }
        stream->time_base = encoders[s]->time_base;
        codec_time_base_[s] = encoders[s]->time_base;
        // Matroska takes a block's time as that of its first sample after the
        // codec's delay, which the decoder drops; the encoder times packets
        // from the first sample before it.
        const std::string name_of_muxer = muxer;
        if (s == AUDIO && (name_of_muxer == "matroska" || name_of_muxer == "webm")) {
            audio_lead_in_ = encoders[s]->initial_padding;
        }
        if (s == VIDEO) {
            stream->sample_aspect_ratio = encoders[s]->sample_aspect_ratio;
            stream->avg_frame_rate = encoders[s]->framerate;
        }
    }
    // The muxer opens the file again by this name to move its index.
    format_->url = av_strdup(path.c_str());
    result = avio_open(&format_->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (result < 0) {
        error = name + ": " + video_av_reason(result);
        return false;
    }
    // Times stay as scheduled: nothing is shifted to make them positive.
    format_->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
    AVDictionary* options = nullptr;
    // The index first, so that a web page can start playing before the file
    // has come in whole.
    if (std::string(muxer) == "mp4" || std::string(muxer) == "mov")
        av_dict_set(&options, "movflags", "+faststart", 0);
    result = avformat_write_header(format_, &options);
    av_dict_free(&options);
    if (result < 0) {
        error = name + ": " + video_av_reason(result);
        return false;
    }
    return true;
}

bool VideoOutput::write(AVPacket* packet, int stream, std::string& error) {
    packet->stream_index = stream;
    if (stream == AUDIO) {
        packet->pts += audio_lead_in_;
        packet->dts += audio_lead_in_;
    }
    av_packet_rescale_ts(packet, codec_time_base_[stream], format_->streams[stream]->time_base);
    const int result = av_interleaved_write_frame(format_, packet);
    if (result < 0) {
        error = name_ + ": " + video_av_reason(result);
        return false;
    }
    return true;
}

bool VideoOutput::finish(std::string& error) {
    int result = av_write_trailer(format_);
    if (result >= 0) result = format_->pb->error;
    const int closed = avio_closep(&format_->pb);
    if (result >= 0) result = closed;
    if (result < 0) {
        error = name_ + ": " + video_av_reason(result);
        return false;
    }
    return true;
}
