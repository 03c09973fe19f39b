// SPDX-License-Identifier: MIT
#include "fuzz/capi_exercise.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "trelk/trelk.h"

namespace {

// Steps through an animation, and pictures shown as RGBA, at most.
constexpr int STEPS_MAX = 48;
constexpr int64_t RGBA_PIXELS_MAX = 1 << 18;
// Calls for the sound, and frames a call.
constexpr int SOUND_CALLS_MAX = 48;
constexpr int32_t SOUND_FRAMES = 512;

void require(bool holds) {
    if (!holds) std::abort();
}

// Takes TRELK_OK as the highest code and TRELK_ERR_STATE as the lowest; a code added below that
// would abort here until the bound moves.
bool is_code(int value) {
    return value <= TRELK_OK && value >= TRELK_ERR_STATE;
}

struct Bytes {
    const uint8_t* data;
    size_t size;
};

// A reader that gives at most 7 bytes a call.
int64_t read_few(void* user, uint64_t offset, void* buffer, size_t bytes) {
    const auto* source = static_cast<const Bytes*>(user);
    // Must come before the subtraction below, which would wrap for an offset past the end.
    if (offset >= source->size) return 0;
    // With 10 bytes of data, a request for 16 at offset 0 gives 7, and one at offset 7 gives the
    // last 3.
    const size_t n = std::min({bytes, size_t{7}, source->size - static_cast<size_t>(offset)});
    std::memcpy(buffer, source->data + offset, n);
    return static_cast<int64_t>(n);
}

// Needs a newly opened flic, since it first checks that no frame is current and no pixels are on
// offer.
void step_through(trelk_flic* flic) {
    trelk_flic_info info{};
    require(trelk_flic_get_info(flic, &info) == TRELK_OK);
    require(info.width > 0 && info.height > 0 && info.width <= 4096 && info.height <= 4096);
    const int64_t pixels = int64_t{info.width} * info.height;
    // Left empty above 262144 pixels, which turns off the RGBA conversion below: 512 x 512 is
    // still shown, 4096 x 4096 is only stepped.
    std::vector<uint8_t> rgba(pixels <= RGBA_PIXELS_MAX ? static_cast<size_t>(pixels) * 4 : 0);
    require(trelk_flic_frame(flic) == -1 && trelk_flic_pixels(flic, nullptr) == nullptr);
    for (int step = 0; step < STEPS_MAX; ++step) {
        const int frame = trelk_flic_next(flic);
        // The first failure may carry any code but TRELK_ERR_STATE; stepping again after it must
        // then give exactly that one.
        if (frame < 0) {
            require(is_code(frame) && frame != TRELK_ERR_STATE);
            require(trelk_flic_next(flic) == TRELK_ERR_STATE);
            break;
        }
        // With a frame count of 0 the max still lets frame 0 through.
        require(frame < std::max(info.frame_count, 1) && trelk_flic_frame(flic) == frame);
        size_t bytes = 0;
        require(trelk_flic_pixels(flic, &bytes) != nullptr && bytes >= static_cast<size_t>(pixels));
        require(trelk_flic_color_map(flic) != nullptr);
        if (!rgba.empty() && step % 8 == 0)
            require(trelk_flic_rgb(flic, rgba.data(), rgba.size(), 4) == TRELK_OK);
    }
    if (info.frame_count > 0) {
        // Last frame first, then back to the start, so that a longer file is sought in both
        // directions. This also runs when the stepping above ended in a failure.
        for (int32_t frame : {info.frame_count - 1, 0}) {
            const int sought = trelk_flic_seek(flic, frame);
            require(sought == TRELK_OK ? trelk_flic_frame(flic) == frame : is_code(sought));
        }
    }
}

void play_animation(const uint8_t* data, size_t size) {
    Bytes bytes{data, size};
    for (int route = 0; route < 2; ++route) {
        trelk_flic* flic = nullptr;
        const int opened = route == 0 ? trelk_flic_open_memory(data, size, &flic)
                                      : trelk_flic_open_reader(read_few, &bytes, size, &flic);
        require(opened == TRELK_OK ? flic != nullptr : is_code(opened) && flic == nullptr);
        // Leaves the function, not just this round: the reader route is tried only on input that
        // opened from memory.
        if (opened != TRELK_OK) return;
        step_through(flic);
        trelk_flic_close(flic);
    }
}

void play_voice(const uint8_t* data, size_t size, uint8_t setup) {
    trelk_voc* voc = nullptr;
    const int opened = trelk_voc_open_memory(data, size, &voc);
    require(opened == TRELK_OK ? voc != nullptr : is_code(opened) && voc == nullptr);
    if (opened != TRELK_OK) return;
    trelk_voc_info info{};
    require(trelk_voc_get_info(voc, &info) == TRELK_OK && info.block_count >= 0);
    for (int32_t i = 0; i < info.block_count; ++i) {
        trelk_voc_block block{};
        require(trelk_voc_get_block(voc, i, &block) == TRELK_OK && block.offset < size);
    }
    static const int32_t RATES[] = {8000, 11025, 22050, 44100, 48000, 96000, 192000, 37000};
    // The shift binds before the mask, so setup splits into bits 0-2 for the rate, 3-4 for the
    // card and 5-7 for the flags. 0x9D gives rate index 5 (96000), card 3 and flag bits 4.
    const int flags = setup >> 5 & (TRELK_VOC_RISE | TRELK_VOC_FALL | TRELK_VOC_ONCE);
    require(trelk_voc_render_begin(voc, RATES[setup & 7], setup >> 3 & 3, flags) == TRELK_OK);
    std::vector<int16_t> out(2 * SOUND_FRAMES);
    trelk_voc_marker markers[3];
    for (int call = 0; call < SOUND_CALLS_MAX; ++call) {
        // Starts out of range, so a call that never sets the marker count fails the check below.
        int32_t met = -1;
        const int32_t got = trelk_voc_render(voc, out.data(), SOUND_FRAMES, markers, 3, &met);
        require(got >= 0 && got <= SOUND_FRAMES && met >= 0 && met <= 3);
        // No frames but some markers is not yet the end; the render goes on until both are 0.
        if (got == 0 && met == 0) break;
    }
    for (int call = 0; call < SOUND_CALLS_MAX; ++call) {
        trelk_voc_pcm_format format{};
        // Counts single samples where the render counted stereo frames, hence twice SOUND_FRAMES
        // for the same buffer. Stereo must come in whole pairs.
        const int32_t got = trelk_voc_read_pcm(voc, out.data(), 2 * SOUND_FRAMES, &format);
        require(got >= 0 && got <= 2 * SOUND_FRAMES);
        if (got == 0) break;
        require((format.channels == 1 || format.channels == 2) && got % format.channels == 0);
    }
    trelk_voc_close(voc);
}

}  // namespace

void capi_exercise(const uint8_t* data, size_t size, uint8_t setup) {
    play_animation(data, size);
    play_voice(data, size, setup);
}
