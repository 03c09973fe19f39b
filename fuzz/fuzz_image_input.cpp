// PNG input of flitool make: any bytes as a PNG file read into a Picture.
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_input_file.h"
#include "tools/png_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInputFile input = fuzz_input_file(data, size);
    Picture picture;
    std::string error;
    if (png_read_picture(input.path, &picture, &error)) {
        // A picture that was read is whole: the right number of bytes for its size.
        const auto pixels = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
        if (!picture_size_ok(picture.width, picture.height) || picture.rgb.size() != 3 * pixels ||
            (picture.indexed && picture.indices.size() != pixels))
            std::abort();
    } else if (error.empty() || error.find('\n') != std::string::npos) {
        std::abort();  // a failure is one line of text
    }
    fuzz_input_file_close(input);
    return 0;
}
