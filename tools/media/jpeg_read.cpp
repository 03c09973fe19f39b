// SPDX-License-Identifier: MIT
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/media/jpeg_failure.h"
#include "tools/media/jpeg_io.h"

namespace {

// Everything that owns memory lives in the caller, as longjmp skips
// destructors.
bool decode_jpeg(std::FILE* file, jpeg_decompress_struct* info, JpegFailure* failure, Picture* picture,
                 std::vector<uint8_t>* rgb) {
    // An error in any libjpeg call below jumps back here with setjmp returning 1, its message
    // already in failure.
    if (setjmp(failure->back)) return false;
    jpeg_create_decompress(info);
    jpeg_stdio_src(info, file);
    jpeg_read_header(info, TRUE);
    // libjpeg has no conversion from these two to RGB; the reason goes where its own errors do.
    if (info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK) {
        std::snprintf(failure->message, sizeof failure->message, "CMYK images are not supported");
        return false;
    }
    // Checked before pixel memory is sized: 16384 x 1024 is exactly the most allowed, 16384 x 1025
    // is refused.
    if (!picture_size_ok(info->image_width, info->image_height)) {
        std::snprintf(failure->message, sizeof failure->message, "image too large");
        return false;
    }
    info->out_color_space = JCS_RGB;
    jpeg_start_decompress(info);
    const size_t row_bytes = size_t{info->output_width} * 3;
    rgb->assign(row_bytes * info->output_height, 0);
    while (info->output_scanline < info->output_height) {
        // jpeg_read_scanlines advances output_scanline, which therefore both ends the loop and
        // places the next row.
        JSAMPROW row = rgb->data() + row_bytes * info->output_scanline;
        jpeg_read_scanlines(info, &row, 1);
    }
    jpeg_finish_decompress(info);
    picture->width = static_cast<int32_t>(info->output_width);
    picture->height = static_cast<int32_t>(info->output_height);
    return true;
}

}  // namespace

bool jpeg_read_picture(const std::string& path, Picture* picture, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    jpeg_decompress_struct info{};
    JpegFailure failure{};
    // Set before decode_jpeg, since jpeg_create_decompress can already report an error through it.
    info.err = jpeg_failure_manager(&failure);
    Picture decoded;
    std::vector<uint8_t> rgb;
    const bool ok = decode_jpeg(file, &info, &failure, &decoded, &rgb);
    // Success and failure both come through here, as decode_jpeg frees nothing itself.
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    if (!ok) {
        *error = path + ": not a readable JPEG image (" + failure.message + ")";
        return false;
    }
    // The caller's picture is replaced only from here on, so a failed read leaves it as it was.
    decoded.rgb = std::move(rgb);
    *picture = std::move(decoded);
    return true;
}
