// SPDX-License-Identifier: MIT
#include <cstdio>
#include <string>

#include "tools/media/jpeg_failure.h"
#include "tools/media/jpeg_io.h"

namespace {

// longjmp skips destructors: the compressor is made and freed by the caller.
bool encode_jpeg(std::FILE* file, jpeg_compress_struct* info, JpegFailure* failure, const Picture& picture,
                 int quality) {
    // A libjpeg error in any step below lands here, with its message in failure.
    if (setjmp(failure->back)) return false;
    jpeg_create_compress(info);
    jpeg_stdio_dest(info, file);
    info->image_width = static_cast<JDIMENSION>(picture.width);
    info->image_height = static_cast<JDIMENSION>(picture.height);
    info->input_components = 3;
    info->in_color_space = JCS_RGB;
    // Needs in_color_space set already, and must precede jpeg_set_quality, whose tables it would
    // otherwise reset.
    jpeg_set_defaults(info);
    // TRUE keeps quantization values within 1 to 255, as baseline JPEG requires.
    jpeg_set_quality(info, quality, TRUE);
    jpeg_start_compress(info, TRUE);
    // Rows are packed without padding, so rgb must hold height times this many bytes; a picture of
    // entries alone needs picture_fill_rgb first.
    const size_t row_bytes = static_cast<size_t>(picture.width) * 3;
    while (info->next_scanline < info->image_height) {
        // libjpeg takes rows it does not change through a pointer to non-const.
        auto* row = const_cast<JSAMPLE*>(picture.rgb.data() + row_bytes * info->next_scanline);
        jpeg_write_scanlines(info, &row, 1);
    }
    // Writes out what is still buffered, so a full disk can still fail here.
    jpeg_finish_compress(info);
    return true;
}

}  // namespace

bool jpeg_write_picture(std::FILE* file, const Picture& picture, int quality, std::string* error) {
    jpeg_compress_struct info{};
    JpegFailure failure{};
    info.err = jpeg_failure_manager(&failure);
    const bool ok = encode_jpeg(file, &info, &failure, picture, quality);
    jpeg_destroy_compress(&info);
    if (!ok) *error = failure.message;
    return ok;
}
