// SPDX-License-Identifier: MIT
// voice_pcm VOICE.voc RATE_HZ OUT.raw: a voice file's sound as the native
// voice plays it at a device rate (the voice renderer's frames, an endless
// repeat once, with the driver's rise before the first frame and fall after
// the last), written as raw 16-bit stereo frames. The browser tests hold
// the page's sound against it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "voc/voc_render.h"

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
    VocMemory memory{bytes.data(), static_cast<int64_t>(bytes.size())};
    std::vector<uint8_t> window(1 << 16);
    auto renderer = std::make_unique<VocRenderer>();
    const VocRenderOptions options{static_cast<uint32_t>(rate_hz), VOC_CARD_NONE, true, true, true};
    if (!voc_render_begin_memory(*renderer, memory, window.data(), static_cast<int32_t>(window.size()),
                                 options))
        return fail(std::string(argv[1]) + ": not a Creative Voice File (header check failed)");
    std::FILE* out = std::fopen(argv[3], "wb");
    if (out == nullptr) {
        voc_render_finish(*renderer);
        return fail(std::string(argv[3]) + ": can't write");
    }
    constexpr int32_t FRAMES = 4096;
    std::vector<int16_t> frames(2 * FRAMES);
    bool written = true;
    for (VocRenderState state = VOC_RENDER_PLAYING; written && state == VOC_RENDER_PLAYING;) {
        const VocRenderStep step = voc_render_next(*renderer, frames.data(), FRAMES, nullptr, 0);
        written = std::fwrite(frames.data(), 2 * sizeof(int16_t), static_cast<size_t>(step.frames), out) ==
                  static_cast<size_t>(step.frames);
        state = step.state;
    }
    voc_render_finish(*renderer);
    if (std::fclose(out) != 0 || !written) return fail(std::string(argv[3]) + ": write failed");
    return 0;
}
