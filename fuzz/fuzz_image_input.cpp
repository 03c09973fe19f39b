// SPDX-License-Identifier: MIT
// The image input of flitool make: any bytes as an input file, read as PNG
// or as an animated GIF by its signature (the seeds hold both kinds), scaled
// to fit the FLI frame, each frame checked for being whole.
#include <cstdlib>
#include <string>

#include "anim/fli_format.h"
#include "fuzz/fuzz_input_file.h"
#include "tools/make/input_frames.h"

namespace {

// Enough frames for the disposal of one GIF frame by the next to come round
// several times.
constexpr int FRAMES_MAX = 64;

void check_frame(const Picture& picture) {
    const auto pixels = static_cast<size_t>(FLI_PIXEL_BYTES);
    if (picture.width != FLI_WIDTH || picture.height != FLI_HEIGHT || picture.rgb.size() != 3 * pixels ||
        (picture.indexed && picture.indices.size() != pixels))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInputFile input = fuzz_input_file(data, size);
    int frames = 0;
    std::string error;
    const bool read = for_each_input_frame(
        {input.path}, FrameShape{FLI_WIDTH, FLI_HEIGHT, true, FitAspect::SCREEN},
        [&frames](const Picture& picture) {
            check_frame(picture);
            return ++frames < FRAMES_MAX;
        },
        &error);
    // A failure says why in one line.
    if (!read && (error.empty() || error.find('\n') != std::string::npos)) std::abort();
    fuzz_input_file_close(input);
    return 0;
}
