// SPDX-License-Identifier: MIT
#include "tools/video/video_codecs.h"

#include <cctype>

#include "tools/video/video_output.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace {

// Maps an output name to a container, a container and the user's options to a plan, and a plan to
// opened encoders. Extensions are looked up in one table, which also supplies the muxer's name and
// the list shown to users. video_codec_plan refuses options that do not suit the container before
// an encoder is opened, and the two open functions rely on that rather than check again. They fill
// in a context, then open it, and hand the caller either an open context to free or null with the
// reason in error.
struct ContainerEntry {
    VideoContainer container;
    const char* extension;
    const char* name;
    const char* muxer;
};

// The order here is the order video_container_list prints. The last column has to be a name
// libavformat knows its muxer by.
constexpr ContainerEntry CONTAINERS[] = {
    {VideoContainer::MP4, ".mp4", "MP4", "mp4"},
    {VideoContainer::MKV, ".mkv", "Matroska", "matroska"},
    {VideoContainer::WEBM, ".webm", "WebM", "webm"},
    {VideoContainer::MOV, ".mov", "QuickTime", "mov"},
};

constexpr int64_t AAC_BITS_PER_CHANNEL = 96000;
constexpr int64_t OPUS_BITS_PER_CHANNEL = 64000;
constexpr int64_t OPUS_BEST_BITS_PER_CHANNEL = 128000;
constexpr int32_t VP9_DEFAULT_CRF = 31;
// Sharp pixels, colour edges and palette cycling keep a high quality only at
// a low CRF; "faster" keeps the cost of large frames down.
constexpr int32_t H264_DEFAULT_CRF = 16;
constexpr const char* H264_DEFAULT_PRESET = "faster";
constexpr int32_t H264_LOOKAHEAD_FRAMES = 5;
// Each encoding thread holds frames of its own: a few keep memory bounded.
constexpr int VIDEO_THREADS = 4;
// Both limits are inclusive: video_codec_plan refuses only what is greater.
constexpr int32_t H264_CRF_MAX = 51;
constexpr int32_t VP9_CRF_MAX = 63;

std::string lower(std::string text) {
    // The cast to unsigned char matters for names beyond ASCII: std::tolower is undefined for a
    // negative char.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool set_option(AVCodecContext* context, const char* name, const std::string& value, std::string& error) {
    // Set on the encoder's private data, where options such as crf and preset live. This has to
    // happen before avcodec_open2, which is when the encoder reads them.
    const int result = av_opt_set(context->priv_data, name, value.c_str(), 0);
    if (result < 0)
        error =
            std::string("the encoder does not take ") + name + " " + value + ": " + video_av_reason(result);
    return result >= 0;
}

constexpr const char* X264_PRESETS[] = {"ultrafast", "superfast", "veryfast", "faster",   "fast",
                                        "medium",    "slow",      "slower",   "veryslow", "placebo"};

bool is_x264_preset(const std::string& name) {
    for (const char* preset : X264_PRESETS) {
        if (name == preset) return true;
    }
    return false;
}

bool is_h264(const VideoCodecPlan& plan) {
    // A prefix test, so that it holds for both libx264 and libx264rgb.
    return std::string(plan.video_encoder).rfind("libx264", 0) == 0;
}

}  // namespace

bool video_file_name(const std::string& name) {
    VideoContainer container{};
    if (video_container_for(name, container)) return true;
    const size_t dot = name.rfind('.');
    // The dot has to belong to the last part of the path. In "out.d/clip" a slash follows the dot,
    // so the name has no extension and is refused.
    if (dot == std::string::npos || name.find('/', dot) != std::string::npos) return false;
    const AVOutputFormat* format = av_guess_format(nullptr, name.c_str(), nullptr);
    // Formats that carry sound alone, such as .wav, name no video codec.
    if (format == nullptr || format->video_codec == AV_CODEC_ID_NONE) return false;
    const std::string muxer = format->name;
    // The prefix covers image2pipe as well as image2.
    return muxer != "gif" && muxer.rfind("image2", 0) != 0 && muxer != "apng";
}

bool video_container_for(const std::string& name, VideoContainer& container) {
    const std::string low = lower(name);
    for (const ContainerEntry& entry : CONTAINERS) {
        const std::string extension = entry.extension;
        // Strictly longer, so a bare ".mp4" is not taken for a video's name. The test also keeps
        // the subtraction below from wrapping around for short names.
        if (low.size() > extension.size() &&
            low.compare(low.size() - extension.size(), extension.size(), extension) == 0) {
            container = entry.container;
            return true;
        }
    }
    return false;
}

std::string video_container_list() {
    std::string list;
    const size_t count = sizeof CONTAINERS / sizeof CONTAINERS[0];
    for (size_t i = 0; i < count; ++i) {
        // With four entries the separators are a comma, a comma and then " and ".
        if (i > 0) list += i + 1 == count ? " and " : ", ";
        list += std::string(CONTAINERS[i].name) + " (" + CONTAINERS[i].extension + ")";
    }
    return list;
}

bool video_codec_plan(VideoContainer container, const VideoEncodeOptions& options, VideoCodecPlan& plan,
                      std::string& error) {
    for (const ContainerEntry& entry : CONTAINERS) {
        if (entry.container == container) plan.muxer = entry.muxer;
    }
    switch (container) {
        case VideoContainer::MP4:
        case VideoContainer::MOV:
            if (options.lossless) {
                // RGB as it is: lossless H.264 of YUV would round the colours.
                plan.video_encoder = "libx264rgb";
                plan.video_name = "H.264 lossless RGB";
                // Packed RGB, one of the layouts libx264rgb takes; the plain libx264 encoder works
                // on YUV.
                plan.pixel_format = AV_PIX_FMT_RGB24;
                plan.audio_encoder = "alac";
                plan.audio_name = "ALAC";
            } else {
                plan.video_encoder = "libx264";
                plan.video_name = "H.264";
                plan.pixel_format = AV_PIX_FMT_YUV420P;
                plan.audio_encoder = "aac";
                plan.audio_name = "AAC";
            }
            plan.video_lossless = plan.audio_lossless = options.lossless;
            break;
        case VideoContainer::WEBM:
            plan.video_encoder = "libvpx-vp9";
            plan.video_name = options.lossless ? "VP9 lossless RGB" : "VP9";
            // VP9 stores RGB as three planes, hence GBRP rather than the packed layouts of the
            // other lossless plans.
            plan.pixel_format = options.lossless ? AV_PIX_FMT_GBRP : AV_PIX_FMT_YUV420P;
            plan.video_lossless = options.lossless;
            // WebM holds no lossless audio: Opus at its best rate instead.
            plan.audio_encoder = "libopus";
            plan.audio_name = "Opus";
            plan.audio_lossless = false;
            break;
        case VideoContainer::MKV:
            // options.lossless is not looked at: this plan is lossless either way, so the check
            // below refuses a --crf for Matroska even when --lossless was not given.
            plan.video_encoder = "ffv1";
            plan.video_name = "FFV1 lossless RGB";
            plan.pixel_format = AV_PIX_FMT_BGR0;
            plan.audio_encoder = "flac";
            plan.audio_name = "FLAC";
            plan.video_lossless = plan.audio_lossless = true;
            break;
    }
    const bool lossy_video = !plan.video_lossless;
    // The default of -1 means no --crf was given, while 0 is a real request and is refused here
    // too.
    if (options.crf >= 0 && !lossy_video) {
        error =
            std::string("--crf sets the quality of lossy video; ") + plan.video_name + " keeps every pixel";
        return false;
    }
    // FFV1 also falls to the VP9 limit, but with no effect: a --crf for it was refused above. A
    // value of 52 is too high for H.264 and fine for VP9.
    const int32_t crf_max = is_h264(plan) ? H264_CRF_MAX : VP9_CRF_MAX;
    if (options.crf > crf_max) {
        error = "--crf for " + std::string(plan.video_name) + " goes from 0 to " + std::to_string(crf_max);
        return false;
    }
    // A preset is allowed with lossless H.264 too, where it trades speed for size and not for
    // quality.
    if (!options.preset.empty() && !is_h264(plan)) {
        error = "--preset is for H.264 (.mp4 and .mov)";
        return false;
    }
    // Checked by name here so the user gets the list of presets instead of the encoder's bare
    // refusal.
    if (!options.preset.empty() && !is_x264_preset(options.preset)) {
        error = "--preset " + options.preset + ": x264's presets are";
        for (const char* name : X264_PRESETS) error += std::string(" ") + name;
        return false;
    }
    return true;
}

AVCodecContext* video_open_video_encoder(const VideoCodecPlan& plan, const VideoEncodeOptions& options,
                                         const VideoLayout& layout, AVRational time_base,
                                         AVRational frame_rate, bool global_header, std::string& error) {
    // Looked up by name, since several encoders can share one codec id: libx264 and libx264rgb
    // both make H.264.
    const AVCodec* codec = avcodec_find_encoder_by_name(plan.video_encoder);
    if (codec == nullptr) {
        error = std::string("this libavcodec has no ") + plan.video_encoder + " encoder";
        return nullptr;
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (context == nullptr) {
        error = "out of memory";
        return nullptr;
    }
    context->width = layout.frame_width;
    context->height = layout.frame_height;
    context->pix_fmt = plan.pixel_format;
    // The unit of the timestamps on frames and packets.
    context->time_base = time_base;
    context->framerate = frame_rate;
    context->sample_aspect_ratio = layout.sample_aspect;
    // Without B-frames packets come out in display order. write_tracks depends on that when it
    // takes the distance between two packets' timestamps as a duration.
    context->max_b_frames = 0;
    const bool rgb = video_format_is_rgb(plan.pixel_format);
    context->color_primaries = AVCOL_PRI_BT709;
    // RGB is tagged with the sRGB curve and full range, YUV with BT.709 and limited range. A
    // player that read the wrong tags would show shifted colours or washed-out blacks.
    context->color_trc = rgb ? AVCOL_TRC_IEC61966_2_1 : AVCOL_TRC_BT709;
    context->colorspace = rgb ? AVCOL_SPC_RGB : AVCOL_SPC_BT709;
    context->color_range = rgb ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    // Puts the codec's headers in extradata rather than in the stream, as containers such as MP4
    // need. It has no effect once the encoder is open.
    if (global_header) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    context->thread_count = VIDEO_THREADS;

    bool ok = true;
    const std::string encoder = plan.video_encoder;
    if (is_h264(plan)) {
        // Threads share each frame rather than taking frames of their own, and
        // a short lookahead: both keep the frames held at once, and the
        // memory, small at large sizes.
        ok = set_option(context, "forced-idr", "1", error) &&
             set_option(context, "preset", options.preset.empty() ? H264_DEFAULT_PRESET : options.preset,
                        error) &&
             set_option(context, "rc-lookahead", std::to_string(H264_LOOKAHEAD_FRAMES), error) &&
             set_option(context, "x264-params", "sliced-threads=1", error);
        // A quantizer of 0 is x264's lossless mode at 8 bits. It takes the place of crf, so only
        // one of the two is set.
        if (ok && plan.video_lossless) ok = set_option(context, "qp", "0", error);
        if (ok && !plan.video_lossless) {
            ok = set_option(context, "crf", std::to_string(options.crf >= 0 ? options.crf : H264_DEFAULT_CRF),
                            error);
        }
    } else if (encoder == "libvpx-vp9") {
        // No frames held back for alternate references: one packet a frame, in order.
        ok = set_option(context, "lag-in-frames", "0", error) && set_option(context, "row-mt", "1", error) &&
             set_option(context, "cpu-used", "4", error) && set_option(context, "deadline", "good", error);
        if (ok && plan.video_lossless) {
            ok = set_option(context, "lossless", "1", error);
        } else if (ok) {
            // With libvpx a bit rate of zero makes crf a constant quality; any other value would
            // act as a ceiling on it.
            context->bit_rate = 0;
            ok = set_option(context, "crf", std::to_string(options.crf >= 0 ? options.crf : VP9_DEFAULT_CRF),
                            error);
        }
    } else if (encoder == "ffv1") {
        // Every frame stands alone.
        context->gop_size = 1;
        // Version 3 of the FFV1 format is the one that brings slices and the checksums turned on
        // below.
        context->level = 3;
        ok = set_option(context, "slicecrc", "1", error);
    }
    if (!ok) {
        avcodec_free_context(&context);
        return nullptr;
    }
    const int opened = avcodec_open2(context, codec, nullptr);
    if (opened < 0) {
        error = std::string(plan.video_encoder) + ": " + video_av_reason(opened);
        // This also sets context to null, so the return below reports the failure.
        avcodec_free_context(&context);
    }
    return context;
}

AVCodecContext* video_open_audio_encoder(const VideoCodecPlan& plan, int32_t rate_hz, int channels,
                                         bool global_header, std::string& error) {
    const AVCodec* codec = avcodec_find_encoder_by_name(plan.audio_encoder);
    if (codec == nullptr) {
        error = std::string("this libavcodec has no ") + plan.audio_encoder + " encoder";
        return nullptr;
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (context == nullptr) {
        error = "out of memory";
        return nullptr;
    }
    context->sample_rate = rate_hz;
    // Timestamps count sample frames, which is what VideoAudioTrack puts in pts.
    context->time_base = AVRational{1, rate_hz};
    // The default layouts are mono for one channel and stereo for two.
    av_channel_layout_default(&context->ch_layout, channels);
    // The encoder's own first format; the samples are converted to it.
    context->sample_fmt = codec->sample_fmts != nullptr ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    // The list ends with AV_SAMPLE_FMT_NONE. If it has no 16-bit format, as with an AAC encoder
    // that takes only floats, the first entry stays, and VideoAudioTrack::begin decides whether it
    // can convert to that.
    for (const AVSampleFormat* f = codec->sample_fmts; f != nullptr && *f != AV_SAMPLE_FMT_NONE; ++f) {
        // 16 bits hold the voice whole.
        if (*f == AV_SAMPLE_FMT_S16 || *f == AV_SAMPLE_FMT_S16P) context->sample_fmt = *f;
    }
    const std::string encoder = plan.audio_encoder;
    // Opus gets the higher rate when the picture is lossless: 256000 bits a second for stereo
    // instead of 128000. AAC in stereo gets 192000.
    const int64_t per_channel = encoder == "aac"      ? AAC_BITS_PER_CHANNEL
                                : plan.video_lossless ? OPUS_BEST_BITS_PER_CHANNEL
                                                      : OPUS_BITS_PER_CHANNEL;
    // FLAC and ALAC are left out, since a lossless encoder has no rate to aim for.
    if (encoder == "aac" || encoder == "libopus") context->bit_rate = per_channel * channels;
    if (global_header) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int opened = avcodec_open2(context, codec, nullptr);
    if (opened < 0) {
        error = std::string(plan.audio_encoder) + ": " + video_av_reason(opened);
        avcodec_free_context(&context);
    }
    return context;
}
