// SPDX-License-Identifier: MIT
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/media/png_failure.h"
#include "tools/media/png_io.h"

namespace {

// Reading runs in two stages: decode_png pulls the rows through libpng into a plain sample buffer,
// and png_read_picture then turns that buffer into indices or RGB. Both blend alpha with
// over_black, the first for palette colours and the second for pixels. Adding 127 before the
// division rounds to the nearest level: 200 at alpha 128 gives (25600 + 127) / 255 = 100, and 255
// at alpha 255 stays 255. A failure in either stage leaves the caller's picture untouched, since
// the work is done on a local one.
uint8_t over_black(uint32_t value, uint32_t alpha) {
    return static_cast<uint8_t>((value * alpha + 127) / 255);
}

// Everything that owns memory lives in the caller: libpng leaves this
// function by longjmp on any error, which must not skip a destructor.
// `*channels` becomes the samples a pixel has: 1 (entries), 3 for an opaque
// image, 4 with alpha.
bool decode_png(std::FILE* file, Picture* picture, std::vector<uint8_t>* samples, int* channels,
                PngFailure* failure) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, failure, record_png_error, ignore_png_warning);
    if (png == nullptr) {
        std::snprintf(failure->message, sizeof failure->message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // Later libpng errors, the png_error calls below included, return here a second time with the
    // message already in `failure`. png and info are set before setjmp and not changed after it,
    // so both still hold their values when they are freed.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    // Set before png_read_info so that an oversized header is refused while it is being read,
    // before the sample buffer is allocated.
    png_set_user_limits(png, PICTURE_MAX_SIDE, PICTURE_MAX_SIDE);
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (!picture_size_ok(width, height)) png_error(png, "image too large");
    const int color_type = png_get_color_type(png, info);
    const bool indexed = color_type == PNG_COLOR_TYPE_PALETTE;
    // Opaque images come as RGB, which needs no compositing.
    const bool has_alpha =
        (color_type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    *channels = indexed ? 1 : has_alpha ? 4 : 3;
    // Packing spreads 1, 2 and 4-bit entries to one byte each. Palette images skip the expansion,
    // which would turn entries into colours. For the rest it widens small greys to 8 bits and
    // turns tRNS into an alpha channel, which is why has_alpha counts tRNS as well as the colour
    // type.
    if (indexed) {
        png_set_packing(png);
    } else {
        png_set_expand(png);
        png_set_scale_16(png);
        png_set_gray_to_rgb(png);
    }
    // Must precede png_read_update_info, which fixes the row layout from the transformations asked
    // for so far. An interlaced image takes 7 passes, others 1.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t row_bytes = png_get_rowbytes(png, info);
    // The loops in png_read_picture step by `channels` bytes a pixel, so the rows must match: 100
    // pixels with alpha need exactly 400 bytes.
    if (row_bytes != width * static_cast<unsigned>(*channels)) png_error(png, "unexpected row layout");

    samples->assign(row_bytes * height, 0);
    // Each pass visits every row and adds its pixels to those of earlier passes, so the rows must
    // stay in the buffer between passes.
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, samples->data() + y * row_bytes, nullptr);
    }
    png_read_end(png, nullptr);

    picture->width = static_cast<int32_t>(width);
    picture->height = static_cast<int32_t>(height);
    picture->indexed = indexed;
    picture->palette.fill(0);
    if (indexed) {
        png_colorp entries = nullptr;
        int entry_count = 0;
        png_get_PLTE(png, info, &entries, &entry_count);
        png_bytep alphas = nullptr;
        int alpha_count = 0;
        png_get_tRNS(png, info, &alphas, &alpha_count, nullptr);
        // tRNS may list fewer alphas than there are entries, and the remaining ones are opaque.
        // With 16 entries and 1 alpha of 0, entry 0 becomes black, 1 to 15 keep their colours, and
        // 16 to 255 stay at the zeros filled in above.
        for (int i = 0; i < entry_count && i < 256; ++i) {
            const uint32_t alpha = i < alpha_count ? alphas[i] : 255;
            picture->palette[3 * i] = over_black(entries[i].red, alpha);
            picture->palette[3 * i + 1] = over_black(entries[i].green, alpha);
            picture->palette[3 * i + 2] = over_black(entries[i].blue, alpha);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

bool png_read_picture(const std::string& path, Picture* picture, std::string* error, IndexedRead indexed) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    // One read for most files, where stdio's own buffer takes a dozen; the
    // file is closed before the buffer goes.
    std::vector<char> buffer(size_t{1} << 16);
    // setvbuf has to come before the first read from the file.
    std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());
    Picture decoded;
    std::vector<uint8_t> samples;
    PngFailure failure{};
    int channels = 0;
    const bool ok = decode_png(file, &decoded, &samples, &channels, &failure);
    std::fclose(file);
    if (!ok) {
        *error = path + ": not a readable PNG image (" + failure.message + ")";
        return false;
    }

    const size_t pixel_count = static_cast<size_t>(decoded.width) * static_cast<size_t>(decoded.height);
    if (decoded.indexed) {
        decoded.indices = std::move(samples);
        if (indexed == IndexedRead::WITH_RGB) picture_fill_rgb(&decoded);
    } else if (channels == 3) {
        decoded.rgb = std::move(samples);
    } else {
        decoded.rgb.resize(pixel_count * 3);
        for (size_t i = 0; i < pixel_count; ++i) {
            // Four samples in, three out: (200, 100, 0) at alpha 128 becomes (100, 50, 0).
            const uint32_t alpha = samples[4 * i + 3];
            for (size_t c = 0; c < 3; ++c) decoded.rgb[3 * i + c] = over_black(samples[4 * i + c], alpha);
        }
    }
    *picture = std::move(decoded);
    return true;
}
