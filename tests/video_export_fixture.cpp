// SPDX-License-Identifier: MIT
#include "tests/video_export_fixture.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include "anim/flic_reader.h"
#include "animwrite/flc_create.h"
#include "voc/voc_format.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

// Reads exported videos back through the FFmpeg libraries, and builds the input files and
// reference pictures that the tests compare them with. decode_export opens the container, keeps
// one decoder for video and one for sound in an Input, and passes what they give to converted and
// take_samples. Expected pictures come from picture_rgb, which turns palette pixels into RGB, and
// flic_frames_in_play_order, which replays a file through the reader. Input owns its FFmpeg
// handles and frees them on every return, however far the opening got.
struct Input {
    AVFormatContext* format = nullptr;
    AVCodecContext* codecs[2] = {nullptr, nullptr};
    ~Input() {
        for (AVCodecContext*& codec : codecs) avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

// Gives the caller an open decoder to own, or null when none exists for the codec or it cannot be
// set up.
AVCodecContext* open_decoder(const AVStream* stream) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr) return nullptr;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->thread_count = 1;
    if (avcodec_parameters_to_context(context, stream->codecpar) < 0 ||
        avcodec_open2(context, codec, nullptr) < 0) {
        // Freeing also sets the pointer to null, so the return below reports the failure.
        avcodec_free_context(&context);
    }
    return context;
}

// Rows are packed with an alignment of 1, so no padding stands between them and the result can be
// compared byte for byte with picture_rgb's when the format is RGB24.
std::vector<uint8_t> converted(const AVFrame* frame, AVPixelFormat format) {
    const int size = av_image_get_buffer_size(format, frame->width, frame->height, 1);
    std::vector<uint8_t> out(static_cast<size_t>(size));
    uint8_t* planes[4] = {};
    int strides[4] = {};
    av_image_fill_arrays(planes, strides, out.data(), format, frame->width, frame->height, 1);
    // Source and target have the same size, so only the pixel format changes; the flags ask for
    // exact rounding and chroma worked out for every pixel.
    SwsContext* scaler = sws_getContext(
        frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width, frame->height,
        format, SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP, nullptr, nullptr,
        nullptr);
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    const bool in_rgb =
        (av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format))->flags & AV_PIX_FMT_FLAG_RGB) != 0;
    const bool out_rgb = (av_pix_fmt_desc_get(format)->flags & AV_PIX_FMT_FLAG_RGB) != 0;
    // RGB counts as full range (1) and YUV as limited (0), with BT.709 on both sides. Brightness 0
    // and 1 << 16, which is 1.0 in 16.16 fixed point, leave contrast and saturation alone.
    sws_setColorspaceDetails(scaler, bt709, in_rgb ? 1 : 0, bt709, out_rgb ? 1 : 0, 0, 1 << 16, 1 << 16);
    sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    sws_freeContext(scaler);
    return out;
}

// Appends the frame's sound as interleaved 16-bit samples, whatever the decoder's layout. A sample
// format other than the four below adds nothing.
void take_samples(const AVFrame* frame, std::vector<int16_t>& samples) {
    const int channels = frame->ch_layout.nb_channels;
    const auto format = static_cast<AVSampleFormat>(frame->format);
    for (int i = 0; i < frame->nb_samples; ++i) {
        for (int c = 0; c < channels; ++c) {
            // Packed formats keep all channels in one array: in stereo, the right sample of frame
            // 3 is at 3 * 2 + 1 = 7.
            if (format == AV_SAMPLE_FMT_S16)
                samples.push_back(reinterpret_cast<const int16_t*>(frame->data[0])[i * channels + c]);
            if (format == AV_SAMPLE_FMT_S16P)
                samples.push_back(reinterpret_cast<const int16_t*>(frame->extended_data[c])[i]);
            // The upper 16 bits are kept, so a 16-bit sample stored in the high half comes back
            // exactly: 0x12340000 gives 0x1234.
            if (format == AV_SAMPLE_FMT_S32) {
                samples.push_back(static_cast<int16_t>(
                    reinterpret_cast<const int32_t*>(frame->data[0])[i * channels + c] >> 16));
            }
            if (format == AV_SAMPLE_FMT_FLTP) {
                // Full scale 1.0 becomes 32768, one more than 16 bits hold, so it is clamped to
                // 32767; -1.0 fits as -32768.
                const float value = reinterpret_cast<const float*>(frame->extended_data[c])[i] * 32768.0f;
                samples.push_back(static_cast<int16_t>(value > 32767    ? 32767
                                                       : value < -32768 ? -32768
                                                                        : value));
            }
        }
    }
}

}  // namespace

// The ok flag is set only at the very end, so an early return leaves it false with the reason in
// error. Without keep_frames the video is not decoded at all: frames stays empty and the times are
// in packet_seconds.
DecodedFile decode_export(const std::string& path, AVPixelFormat format, bool keep_frames) {
    DecodedFile file;
    Input input;
    if (avformat_open_input(&input.format, path.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(input.format, nullptr) < 0) {
        file.error = "cannot open " + path;
        return file;
    }
    // Slot 0 is video and slot 1 sound, here and in input.codecs; -1 means no such stream was
    // found.
    int streams[2] = {-1, -1};
    for (unsigned s = 0; s < input.format->nb_streams; ++s) {
        const AVCodecParameters* parameters = input.format->streams[s]->codecpar;
        const int kind = parameters->codec_type == AVMEDIA_TYPE_VIDEO   ? 0
                         : parameters->codec_type == AVMEDIA_TYPE_AUDIO ? 1
                                                                        : -1;
        // The first stream of each kind wins; later ones and other kinds are passed over.
        if (kind < 0 || streams[kind] >= 0) continue;
        streams[kind] = static_cast<int>(s);
        input.codecs[kind] = open_decoder(input.format->streams[s]);
        if (input.codecs[kind] == nullptr) {
            file.error = "no decoder for stream " + std::to_string(s);
            return file;
        }
        const char* name = avcodec_get_name(parameters->codec_id);
        if (kind == 0) {
            file.video_codec = name;
            file.width = parameters->width;
            file.height = parameters->height;
            const AVRational sar =
                av_guess_sample_aspect_ratio(input.format, input.format->streams[s], nullptr);
            file.sample_aspect_num = sar.num;
            file.sample_aspect_den = sar.den;
            file.coded_format = static_cast<AVPixelFormat>(parameters->format);
        } else {
            file.audio_codec = name;
            file.sample_rate = parameters->sample_rate;
            file.channels = parameters->ch_layout.nb_channels;
        }
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // One packet may yield no frame or several, so this takes frames until the decoder has no more
    // to give.
    auto receive = [&](int kind) {
        while (avcodec_receive_frame(input.codecs[kind], frame) == 0) {
            if (kind == 0) {
                const AVRational base = input.format->streams[streams[0]]->time_base;
                // Timestamps count units of the stream's time base: 1234 at 1/1000 is 1.234 s.
                DecodedFrame decoded{static_cast<double>(frame->best_effort_timestamp) * base.num / base.den,
                                     {}};
                if (keep_frames) decoded.planes = converted(frame, format);
                file.frames.push_back(std::move(decoded));
            } else {
                take_samples(frame, file.samples);
            }
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(input.format, packet) >= 0) {
        for (int kind = 0; kind < 2; ++kind) {
            if (packet->stream_index != streams[kind] || streams[kind] < 0) continue;
            if (kind == 0) {
                const AVRational base = input.format->streams[streams[0]]->time_base;
                // Packets arrive in file order, which is the order of decoding; it is the order of
                // showing only if the codec does not reorder frames.
                file.packet_seconds.push_back(static_cast<double>(packet->pts) * base.num / base.den);
            }
            if (kind == 0 && !keep_frames) continue;
            avcodec_send_packet(input.codecs[kind], packet);
            receive(kind);
        }
        av_packet_unref(packet);
    }
    // A null packet tells the decoder that the input has ended, and it then hands over the frames
    // it still holds. Without this the last ones could be lost.
    for (int kind = 0; kind < 2; ++kind) {
        if (streams[kind] < 0 || (kind == 0 && !keep_frames)) continue;
        avcodec_send_packet(input.codecs[kind], nullptr);
        receive(kind);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    file.ok = true;
    return file;
}

std::vector<uint8_t> shown_rgb(const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& colors,
                               int repeat_x, int repeat_y) {
    return picture_rgb(pixels, colors,
                       {FIXTURE_WIDTH, FIXTURE_HEIGHT, repeat_x, repeat_y, FIXTURE_WIDTH * repeat_x,
                        FIXTURE_HEIGHT * repeat_y, false});
}

// Walks the enlarged picture and divides back to find each source pixel. The picture lies at the
// top left and the rest of the frame stays 0, so a 321-wide picture in a 322-wide frame has a
// black last column. The frame must be at least as large as the enlarged picture.
std::vector<uint8_t> picture_rgb(const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& colors,
                                 const PictureShape& shape) {
    std::vector<uint8_t> rgb(static_cast<size_t>(shape.frame_width) * shape.frame_height * 3, 0);
    for (int y = 0; y < shape.height * shape.repeat_y; ++y) {
        for (int x = 0; x < shape.width * shape.repeat_x; ++x) {
            const uint8_t entry =
                pixels[static_cast<size_t>(y / shape.repeat_y) * shape.width + x / shape.repeat_x];
            for (int c = 0; c < 3; ++c) {
                const uint8_t stored = colors[3 * entry + c];
                // The top two bits are dropped, then the six left are widened by repeating their
                // high bits below: 63 becomes 252 | 3 = 255, and 32 becomes 128 | 2 = 130.
                const uint8_t level = stored & 0x3F;
                rgb[(static_cast<size_t>(y) * shape.frame_width + x) * 3 + c] =
                    shape.levels_8bit ? stored : static_cast<uint8_t>((level << 2) | (level >> 4));
            }
        }
    }
    return rgb;
}

bool write_test_flc(const std::string& path, int width, int height, int frames, uint32_t speed_ms,
                    uint16_t aspect_dx, uint16_t aspect_dy) {
    FlcWriter writer;
    if (flc_create(path.c_str(), width, height, speed_ms, &writer) != ERR_OK) return false;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height), map(768);
    bool ok = true;
    for (int f = 0; ok && f < frames; ++f) {
        // Both the pixels and the map depend on this number alone, so the third picture matches
        // the second in every byte.
        const int drawn = f == 2 ? 1 : f;  // frame 3 holds frame 2
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // A moving square over a pattern that reaches the last column and row.
                const bool square = x / 16 == drawn && y / 16 == drawn;
                // The pattern stays below 200, so the square's 255 stands out. For number 1 the
                // square covers columns and rows 16 to 31.
                pixels[static_cast<size_t>(y) * width + x] =
                    static_cast<uint8_t>(square ? 255 : (x * 7 + y * 3 + drawn) % 200);
            }
        }
        // Levels that 6 bits cannot hold, different in every frame.
        for (int i = 0; i < 768; ++i) map[i] = static_cast<uint8_t>(i * 37 + drawn * 101 + 1);
        ok = flc_write_next(&writer, pixels.data(), map.data()) == ERR_OK;
    }
    ok = ok && flc_finish(&writer) == ERR_OK;
    // Runs after a failed write as well, since the writer was created by then.
    flc_release(&writer);
    if (!ok || aspect_dx == 0) return ok;
    // Opening for both reading and writing keeps the file's contents; writing alone would empty
    // it.
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    // Low byte first: 6:5 is stored as 6, 0, 5, 0.
    const uint8_t aspect[4] = {static_cast<uint8_t>(aspect_dx), static_cast<uint8_t>(aspect_dx >> 8),
                               static_cast<uint8_t>(aspect_dy), static_cast<uint8_t>(aspect_dy >> 8)};
    file.seekp(38);
    file.write(reinterpret_cast<const char*>(aspect), 4);
    return static_cast<bool>(file);
}

// Stops at the first failure and returns what it has, so callers must check the size against
// count.
std::vector<FlicShown> flic_frames_in_play_order(const std::string& path, int64_t count) {
    std::vector<FlicShown> shown;
    FlicReader reader;
    if (flic_open(path.c_str(), &reader) != ERR_OK) return shown;
    FlicPicture* picture = nullptr;
    if (flic_picture_alloc(&reader.info, &picture) == ERR_OK) {
        const size_t pixel_bytes = static_cast<size_t>(reader.info.width) * reader.info.height;
        // With 4 frames, k = 0 to 3 is the first pass and k = 4 reads the record after the last
        // frame. At k = 5, (5 - 1) % 4 is 0, so the reader goes back to frame 2. k = 1 also gives
        // 0 but needs no rewind, as the reader already stands there.
        for (int64_t k = 0; k < count; ++k) {
            // Every pass after the first starts again at frame 2.
            if (k > 1 && (k - 1) % reader.info.frames == 0 && flic_rewind_to_loop(&reader) != ERR_OK) break;
            if (flic_read_frame(&reader, picture) != ERR_OK) break;
            // The pixels and map are copied because the next read draws into the same picture.
            shown.push_back(
                {std::vector<uint8_t>(picture->canvas.pixels, picture->canvas.pixels + pixel_bytes),
                 std::vector<uint8_t>(picture->color_map, picture->color_map + 768)});
        }
    }
    flic_picture_free(picture);
    flic_close(&reader);
    return shown;
}

// Expects the samples to start at byte 44. A file that is absent or too short gives 0 channels and
// no samples.
std::vector<int16_t> wav_samples(const std::string& path, int& channels) {
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    channels = bytes.size() > 23 ? bytes[22] : 0;
    std::vector<int16_t> samples;
    // Joins two bytes, low one first, and the cast restores the sign: 0xFF, 0xFF is -1. An odd
    // last byte is ignored.
    for (size_t at = 44; at + 1 < bytes.size(); at += 2)
        samples.push_back(static_cast<int16_t>(bytes[at] | bytes[at + 1] << 8));
    return samples;
}

// Values run from 128 to 255: 255, 158, 189, 220 and so on. Needs at least one frame, because the
// last sample is overwritten.
std::vector<uint8_t> burst_samples(int frames) {
    std::vector<uint8_t> samples(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        samples[static_cast<size_t>(i)] = static_cast<uint8_t>(255 - (i * 97) % 128);
    // Ends at the middle, so the silence after it holds the middle level.
    samples.back() = 128;
    return samples;
}

// The burst and its silence play once before the repeat and repeats + 1 times in it. With repeats
// 2, a burst of 2000 and a silence of 1500, that is 4 * 3500 = 14,000 frames.
VocBytes mixed_voice(uint8_t time_constant, uint16_t repeats, int burst_frames, uint32_t silence_frames) {
    VocBytes voc = voc_file_header();
    voc_put_text(voc, "video export test");
    const std::vector<uint8_t> burst = burst_samples(burst_frames);
    // The first burst is split over a sound block and its continuation, which together hold the
    // same samples as the burst in the repeat. An odd length puts the extra sample in the second
    // part.
    const size_t half = burst.size() / 2;
    voc_put_sound(voc, time_constant, VOC_CODEC_PCM8, std::span(burst).first(half));
    voc_put_continue(voc, std::span(burst).subspan(half));
    voc_put_silence(voc, silence_frames, time_constant);
    voc_put_marker(voc, 7);
    voc_put_repeat(voc, repeats);
    voc_put_sound(voc, time_constant, VOC_CODEC_PCM8, burst);
    voc_put_silence(voc, silence_frames, time_constant);
    voc_put_repeat_end(voc);
    voc_put_end(voc);
    return voc;
}

// The two equal pictures in the middle let tests check that a repeated picture becomes one longer
// frame.
std::vector<FixtureImage> held_frame_images() {
    return {fixture_test_image(1), fixture_test_image(2), fixture_test_image(2), fixture_test_image(3)};
}

// Callers must quote paths themselves. The exit status is not returned, so a caller that needs it
// has the command print it, and error output is caught only if redirected. A pipe that cannot be
// opened looks like a command that printed nothing.
std::string shell_output(const std::string& command) {
    std::string out;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    // Waits for the command to end, so it has finished before the caller goes on to read any file
    // it wrote.
    pclose(pipe);
    return out;
}
