// GIF input of flitool make: any bytes as an animated GIF, composited frame
// by frame.
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_input_file.h"
#include "tools/gif_io.h"

namespace {

// Enough frames to reach disposal of one frame by the next several times over.
constexpr int FRAMES_MAX = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInputFile input = fuzz_input_file(data, size);
    int frames = 0;
    std::string error;
    const bool read = gif_read_frames(
        input.path,
        [&frames](const Picture& picture) {
            const auto pixels = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
            if (!picture_size_ok(picture.width, picture.height) || picture.rgb.size() != 3 * pixels ||
                (picture.indexed && picture.indices.size() != pixels))
                std::abort();
            return ++frames < FRAMES_MAX;
        },
        &error);
    if (!read && (error.empty() || error.find('\n') != std::string::npos)) std::abort();
    fuzz_input_file_close(input);
    return 0;
}
