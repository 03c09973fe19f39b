// SPDX-License-Identifier: MIT
// voice_pcm VOICE.voc RATE_HZ OUT.raw: a voice file's sound as the native
// voice plays it at a device rate (its blocks in playing order, resampled by
// the VOC module, an endless repeat once, with the driver's rise before the
// first frame and fall after the last), written as raw 16-bit stereo frames. The browser tests hold the
// page's sound against it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/media/voc_sound_file.h"
#include "voc/voc_edges.h"
#include "voc/voc_info.h"
#include "voc/voc_stream.h"

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "voice_pcm: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: voice_pcm VOICE.voc RATE_HZ OUT.raw\n");
        return 2;
    }
    char* end = nullptr;
    const long rate_hz = std::strtol(argv[2], &end, 10);
    if (*end != '\0' || rate_hz < 1000 || rate_hz > 768000) return fail("RATE_HZ must be 1000 to 768000");
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) return fail(std::string(argv[1]) + ": can't read");
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    VocInfo info;
    if (!voc_read_info(bytes.data(), static_cast<int64_t>(bytes.size()), info))
        return fail(std::string(argv[1]) + ": not a Creative Voice File (header check failed)");
    std::FILE* out = std::fopen(argv[3], "wb");
    if (out == nullptr) return fail(std::string(argv[3]) + ": can't write");
    VocMemory memory{bytes.data(), static_cast<int64_t>(bytes.size())};
    std::vector<uint8_t> window(1 << 16);
    VocStream stream;
    voc_stream_begin(stream, voc_memory_source(memory), window.data(), static_cast<int32_t>(window.size()),
                     info.header.data_offset, true);
    const auto put = [out](const int16_t* stereo, int32_t frames) {
        return std::fwrite(stereo, 2 * sizeof(int16_t), static_cast<size_t>(frames), out) ==
               static_cast<size_t>(frames);
    };
    bool started = false;
    int16_t last[2] = {0, 0};
    bool written = voc_stream_resampled(
        stream, static_cast<uint32_t>(rate_hz), [&](const int16_t* stereo, int32_t frames) {
            if (frames == 0) return true;
            if (!started) {
                started = true;
                std::vector<int16_t> rise(
                    2 * static_cast<size_t>(voc_rise_frames(static_cast<uint32_t>(rate_hz))));
                voc_rise(stereo, static_cast<int32_t>(rise.size() / 2), rise.data());
                if (!put(rise.data(), static_cast<int32_t>(rise.size() / 2))) return false;
            }
            last[0] = stereo[2 * (frames - 1)];
            last[1] = stereo[2 * (frames - 1) + 1];
            return put(stereo, frames);
        });
    while (written && (last[0] != 0 || last[1] != 0)) {
        last[0] = voc_fall_step(last[0]);
        last[1] = voc_fall_step(last[1]);
        written = put(last, 1);
    }
    if (std::fclose(out) != 0 || !written) return fail(std::string(argv[3]) + ": write failed");
    return 0;
}
