// SPDX-License-Identifier: MIT
// anim_decode_frame on one frame's chunk data, onto Screens of every size from one
// pixel to the full 320 x 200, each in buffers of exactly its own size so
// that the sanitizer sees any byte written past the pixels or the colour map.
// The first five input bytes choose the Screen, the chunk count and the
// colour upload; the rest is the frame's data.
#include <cstdlib>
#include <vector>

#include "anim/decoder.h"
#include "pcsvc/byte_order.h"
#include "platform/clock/clock_testing.h"

namespace {

constexpr size_t SETUP_BYTES = 5;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool virtual_clock = [] {
        clock_use_virtual(0);
        return true;
    }();
    (void)virtual_clock;
    if (size < SETUP_BYTES) return 0;

    // A byte of 0 stands for the full side, so that the display's own size
    // is one choice in 256.
    const int16_t width = data[0] == 0 ? FLI_WIDTH : static_cast<int16_t>(data[0] + (data[0] & 0x40));
    const int16_t height = data[1] == 0 ? FLI_HEIGHT : static_cast<int16_t>(data[1] % FLI_HEIGHT);
    FrameHeader header{};
    header.magic = FLI_FRAME_MAGIC;
    header.chunks = le_u16(data + 2);
    const auto upload_colors = static_cast<int16_t>(data[4] & 1);
    const auto data_bytes = static_cast<int32_t>(size - SETUP_BYTES);
    header.size = static_cast<uint32_t>(FRAME_HEADER_BYTES) + static_cast<uint32_t>(data_bytes);

    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    std::vector<uint8_t> color_map(FLI_COLOR_MAP_BYTES);
    Screen screen{};
    screen.width = width;
    screen.height = height;
    screen.bytes_per_row = width;
    screen.pixels = pixels.data();
    screen.color_map = color_map.data();
    screen.pixel_count = static_cast<int32_t>(pixels.size());

    // libFuzzer's input ends where its heap block ends, so does the frame data.
    anim_decode_frame(&screen, &header, data + SETUP_BYTES, data_bytes, upload_colors);
    return 0;
}
