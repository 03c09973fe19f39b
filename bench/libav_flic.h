// SPDX-License-Identifier: MIT
// libavcodec's FLIC decoder on a whole file, for the benchmarks that set our
// decoding beside it: the file demuxed by libavformat once, then its packets
// decoded one after another.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

// A file demuxed by libavformat: its decoder set up from the stream and the
// packets of every record.
struct LibavFile {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    std::vector<AVPacket*> packets;

    explicit LibavFile(const std::string& path) {
        if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) != 0) return;
        open_decoder();
        for (AVPacket* packet = av_packet_alloc(); av_read_frame(format, packet) == 0;
             packet = av_packet_alloc()) {
            packets.push_back(packet);
        }
    }
    bool open_decoder() {
        const AVCodec* decoder = avcodec_find_decoder(format->streams[0]->codecpar->codec_id);
        codec = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(codec, format->streams[0]->codecpar);
        return avcodec_open2(codec, decoder, nullptr) == 0;
    }
    ~LibavFile() {
        for (AVPacket* packet : packets) av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
    bool ready() const { return codec != nullptr && !packets.empty(); }
};

inline bool libav_decode(AVCodecContext* codec, const AVPacket* packet, AVFrame* frame) {
    if (avcodec_send_packet(codec, packet) != 0) return false;
    bool got = avcodec_receive_frame(codec, frame) == 0;
    av_frame_unref(frame);
    return got;
}

// Demuxing and decoding the whole file from the start each time.
inline void libav_whole_file(benchmark::State& state, const std::string& path) {
    AVFrame* frame = av_frame_alloc();
    int64_t frames = 0;
    for (auto _ : state) {
        LibavFile file(path);
        for (const AVPacket* packet : file.packets) frames += libav_decode(file.codec, packet, frame) ? 1 : 0;
    }
    state.SetItemsProcessed(frames);
    av_frame_free(&frame);
}
