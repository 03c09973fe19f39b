// SPDX-License-Identifier: MIT
#include "tools/video/video_picture.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "anim/flic_rgb.h"

namespace {

// A 4:3 screen shows 320 x 200 pixels 5 wide to 6 high; square pixels give 16:10.
constexpr int32_t CRT_SHAPE_X = 4, CRT_SHAPE_Y = 3;
constexpr int32_t DEFAULT_REPEAT_X = 5, DEFAULT_REPEAT_CRT_Y = 6, DEFAULT_REPEAT_SQUARE_Y = 5;
constexpr int32_t SIDE_MIN = 16;
// The largest block a pixel of a simple shape becomes by default.
constexpr int32_t PIXEL_BLOCK_MAX = 8;

int32_t round_down_even(int32_t value) {
    return value & ~1;
}

}  // namespace

bool video_format_is_rgb(AVPixelFormat format) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    return descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_RGB) != 0;
}

namespace {

// The picture's shape, width to height, for the aspect asked for.
void picture_shape(PixelAspect aspect, const VideoSource& source, int64_t& shape_x, int64_t& shape_y) {
    const bool crt =
        aspect == PixelAspect::SCREEN_4_3 || (aspect == PixelAspect::FILE_DEFAULT && source.classic);
    const bool file_aspect =
        aspect == PixelAspect::FILE_DEFAULT && source.aspect_dx != 0 && source.aspect_dy != 0;
    shape_x = crt ? CRT_SHAPE_X * source.height : source.width;
    shape_y = crt ? CRT_SHAPE_Y * source.height : source.height;
    // dx columns cover as much as dy rows: a pixel is dy wide to dx high
    // (320 x 200 files for a 4:3 screen say 6:5).
    if (file_aspect) {
        shape_x *= source.aspect_dy;
        shape_y *= source.aspect_dx;
    }
}

// The smallest whole enlargement of pixels `pixel_x` wide to `pixel_y`
// high that reaches the default lines; a larger one when that leaves a side
// odd (4:2:0 colour wants even sides); no more than the longest side allows.
int32_t default_repeat(const VideoSource& source, int64_t pixel_x, int64_t pixel_y) {
    const int64_t lines = source.height * pixel_y;
    int64_t repeat = std::max<int64_t>(1, (VIDEO_DEFAULT_LINES_MIN + lines - 1) / lines);
    if ((source.width * pixel_x * repeat) % 2 != 0 || (lines * repeat) % 2 != 0) ++repeat;
    const int64_t longest = std::max(source.width * pixel_x, lines);
    return static_cast<int32_t>(std::max<int64_t>(1, std::min(repeat, VIDEO_SIDE_MAX / longest)));
}

}  // namespace

bool video_layout_for(const VideoSizeRequest& request, const VideoSource& source, VideoLayout& layout,
                      std::string& error) {
    const int32_t source_width = source.width, source_height = source.height;
    int64_t shape_x = 0, shape_y = 0;
    picture_shape(request.aspect, source, shape_x, shape_y);
    const bool crt = request.aspect == PixelAspect::SCREEN_4_3 ||
                     (request.aspect == PixelAspect::FILE_DEFAULT && source.classic);
    layout = VideoLayout{};
    if (request.native && request.width != 0) {
        error = "--native keeps the file's own size; leave out --size";
        return false;
    }
    if (request.native || (request.width == 0 && !source.classic)) {
        // The pixel's shape, width to height.
        AVRational pixel{};
        av_reduce(&pixel.num, &pixel.den, shape_x * source_height, shape_y * source_width, 1 << 30);
        // By default a pixel of a simple shape becomes a block of that shape
        // (6:5 aspect fields give 5 x 6 blocks, as the classic picture has);
        // other shapes, and --native, repeat pixels the same across and down
        // and tell the shape by the sample aspect.
        const bool blocks = !request.native && pixel.num <= PIXEL_BLOCK_MAX && pixel.den <= PIXEL_BLOCK_MAX;
        const int32_t block_x = blocks ? pixel.num : 1, block_y = blocks ? pixel.den : 1;
        const int32_t repeat = request.native ? 1 : default_repeat(source, block_x, block_y);
        layout.repeat_x = block_x * repeat;
        layout.repeat_y = block_y * repeat;
        layout.picture_width = source_width * layout.repeat_x;
        layout.picture_height = source_height * layout.repeat_y;
        // A side left odd gets a black line.
        layout.frame_width = (layout.picture_width + 1) & ~1;
        layout.frame_height = (layout.picture_height + 1) & ~1;
        layout.sample_aspect = blocks ? AVRational{1, 1} : pixel;
        return true;
    }
    layout.sample_aspect = AVRational{1, 1};
    if (request.width == 0) {
        // The classic picture: every pixel 5 x 6 on a 4:3 screen, 5 x 5 square.
        layout.repeat_x = DEFAULT_REPEAT_X;
        layout.repeat_y = crt ? DEFAULT_REPEAT_CRT_Y : DEFAULT_REPEAT_SQUARE_Y;
        layout.frame_width = layout.picture_width = source_width * layout.repeat_x;
        layout.frame_height = layout.picture_height = source_height * layout.repeat_y;
        return true;
    }
    if (request.width < SIDE_MIN || request.height < SIDE_MIN || request.width > VIDEO_SIDE_MAX ||
        request.height > VIDEO_SIDE_MAX || request.width % 2 != 0 || request.height % 2 != 0) {
        error = "--size takes even sides from 16 to 8192, such as 1920x1080";
        return false;
    }
    layout.frame_width = request.width;
    layout.frame_height = request.height;
    // The largest picture of the shape that fits, in even numbers so that
    // subsampled colour lines up with it.
    if (int64_t{request.width} * shape_y >= int64_t{request.height} * shape_x) {
        layout.picture_height = request.height;
        layout.picture_width = round_down_even(
            static_cast<int32_t>((int64_t{request.height} * shape_x + shape_y / 2) / shape_y));
    } else {
        layout.picture_width = request.width;
        layout.picture_height =
            round_down_even(static_cast<int32_t>((int64_t{request.width} * shape_y + shape_x / 2) / shape_x));
    }
    layout.picture_width = std::clamp(layout.picture_width, 2, request.width);
    layout.picture_height = std::clamp(layout.picture_height, 2, request.height);
    layout.picture_x = round_down_even((request.width - layout.picture_width) / 2);
    layout.picture_y = round_down_even((request.height - layout.picture_height) / 2);
    layout.repeat_x = std::max(1, (layout.picture_width + source_width - 1) / source_width);
    layout.repeat_y = std::max(1, (layout.picture_height + source_height - 1) / source_height);
    return true;
}

VideoPictureConverter::~VideoPictureConverter() {
    av_free(rgb_);
    sws_freeContext(scaler_);
}

bool VideoPictureConverter::begin(const VideoLayout& layout, const VideoSource& source, AVPixelFormat format,
                                  std::string& error) {
    layout_ = layout;
    source_width_ = source.width;
    source_height_ = source.height;
    levels_8bit_ = source.levels_8bit;
    format_ = format;
    enlarged_width_ = source.width * layout.repeat_x;
    enlarged_height_ = source.height * layout.repeat_y;
    rgb_ = static_cast<uint8_t*>(av_malloc(static_cast<size_t>(enlarged_width_) * enlarged_height_ * 3));
    const bool reduce = enlarged_width_ != layout.picture_width || enlarged_height_ != layout.picture_height;
    // Repeated pixels need no filter; a reduction averages areas, so every
    // source pixel keeps the same share of the picture.
    const int flags =
        (reduce ? SWS_AREA : SWS_POINT) | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP;
    scaler_ = sws_getContext(enlarged_width_, enlarged_height_, AV_PIX_FMT_RGB24, layout.picture_width,
                             layout.picture_height, format, flags, nullptr, nullptr, nullptr);
    if (rgb_ == nullptr || scaler_ == nullptr) {
        error = "cannot convert pictures to " + std::string(av_get_pix_fmt_name(format));
        return false;
    }
    if (!video_format_is_rgb(format)) {
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        int* in_table = nullptr;
        int* out_table = nullptr;
        int in_full = 0, out_full = 0, brightness = 0, contrast = 0, saturation = 0;
        sws_getColorspaceDetails(scaler_, &in_table, &in_full, &out_table, &out_full, &brightness, &contrast,
                                 &saturation);
        sws_setColorspaceDetails(scaler_, bt709, 1, bt709, 0, brightness, contrast, saturation);
    }
    return true;
}

bool VideoPictureConverter::convert(const FlicCanvas& canvas, AVFrame* frame) {
    // The map's levels are the source's, whichever reader read it.
    const FlicVariant levels = levels_8bit_ ? FLIC_VARIANT_FLC : FLIC_VARIANT_FLI;
    line_rgb_.resize(static_cast<size_t>(source_width_) * 3);
    const size_t row_bytes = static_cast<size_t>(enlarged_width_) * 3;
    for (int32_t y = 0; y < source_height_; ++y) {
        flic_line_rgb(&canvas, levels, y, line_rgb_.data());
        uint8_t* row = rgb_ + static_cast<size_t>(y) * layout_.repeat_y * row_bytes;
        uint8_t* out = row;
        for (int32_t x = 0; x < source_width_; ++x) {
            const uint8_t* rgb = &line_rgb_[3 * static_cast<size_t>(x)];
            for (int32_t r = 0; r < layout_.repeat_x; ++r, out += 3) std::memcpy(out, rgb, 3);
        }
        for (int32_t r = 1; r < layout_.repeat_y; ++r) std::memcpy(row + r * row_bytes, row, row_bytes);
    }
    if (av_frame_make_writable(frame) < 0) return false;
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format_);
    const bool planar = (descriptor->flags & AV_PIX_FMT_FLAG_PLANAR) != 0;
    uint8_t* planes[4] = {};
    for (int p = 0; p < 4 && frame->data[p] != nullptr; ++p) {
        const bool chroma = !video_format_is_rgb(format_) && (p == 1 || p == 2);
        const int32_t x = chroma ? layout_.picture_x >> descriptor->log2_chroma_w : layout_.picture_x;
        const int32_t y = chroma ? layout_.picture_y >> descriptor->log2_chroma_h : layout_.picture_y;
        const int32_t bytes_per_sample = planar ? 1 : descriptor->comp[0].step;
        planes[p] = frame->data[p] + static_cast<ptrdiff_t>(y) * frame->linesize[p] + x * bytes_per_sample;
    }
    const uint8_t* in_planes[1] = {rgb_};
    const int in_strides[1] = {static_cast<int>(row_bytes)};
    sws_scale(scaler_, in_planes, in_strides, 0, enlarged_height_, planes, frame->linesize);
    return true;
}

AVFrame* video_frame_alloc(const VideoLayout& layout, AVPixelFormat format) {
    AVFrame* frame = av_frame_alloc();
    if (frame == nullptr) return nullptr;
    frame->format = format;
    frame->width = layout.frame_width;
    frame->height = layout.frame_height;
    const AVColorRange range = video_format_is_rgb(format) ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    if (av_frame_get_buffer(frame, 0) < 0) {
        av_frame_free(&frame);
        return nullptr;
    }
    const ptrdiff_t linesizes[4] = {frame->linesize[0], frame->linesize[1], frame->linesize[2],
                                    frame->linesize[3]};
    if (av_image_fill_black(frame->data, linesizes, format, range, frame->width, frame->height) < 0) {
        av_frame_free(&frame);
        return nullptr;
    }
    frame->color_range = range;
    return frame;
}
