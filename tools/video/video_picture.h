// SPDX-License-Identifier: MIT
// The animation's picture as a video frame: where the picture lies in the
// frame and at what shape, and its conversion from palette indices to the
// encoder's pixel format.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
}

#include "tools/media/shown_aspect.h"
#include "tools/video/video_frames.h"

struct SwsContext;

struct VideoSizeRequest {
    int32_t width = 0;  // 0: the default for the shape
    int32_t height = 0;
    bool native = false;  // the source's own pixels, shaped by the sample aspect
    PixelAspect aspect = PixelAspect::FILE_DEFAULT;
};

struct VideoLayout {
    int32_t frame_width, frame_height;
    // The picture inside the frame; the rest is black.
    int32_t picture_x, picture_y, picture_width, picture_height;
    // Each source pixel is first repeated this often across and down; a
    // smooth reduction to the picture size follows when that is larger.
    int32_t repeat_x, repeat_y;
    AVRational sample_aspect;
};

// The lines the default size reaches at least for a file other than the
// classic 320 x 200 FLI (which is enlarged 5 x 6 to 1600 x 1200).
constexpr int32_t VIDEO_DEFAULT_LINES_MIN = 1200;
// The longest side a frame may have.
constexpr int32_t VIDEO_SIDE_MAX = 8192;

// False with a reason for a size that cannot hold a picture.
bool video_layout_for(const VideoSizeRequest& request, const VideoSource& source, VideoLayout& layout,
                      std::string& error);

// Turns indexed pictures into frames of one pixel format: repeats the pixels
// in RGB, reduces smoothly when asked to, then converts once with BT.709
// coefficients (limited range for YUV, full for RGB).
class VideoPictureConverter {
public:
    VideoPictureConverter() = default;
    ~VideoPictureConverter();
    VideoPictureConverter(const VideoPictureConverter&) = delete;
    VideoPictureConverter& operator=(const VideoPictureConverter&) = delete;

    bool begin(const VideoLayout& layout, const VideoSource& source, AVPixelFormat format,
               std::string& error);
    // Fills `frame` (allocated for the layout's frame and format) from the
    // picture as the library's RGB view shows it: indexed pixels through
    // their colour map in the source's levels (6-bit levels widened as the
    // player widens them, 8-bit ones as they are), deep-colour pixels widened
    // to 8 bits.
    bool convert(const FlicCanvas& canvas, AVFrame* frame);

private:
    VideoLayout layout_{};
    int32_t source_width_ = 0, source_height_ = 0;
    bool levels_8bit_ = false;
    int32_t enlarged_width_ = 0, enlarged_height_ = 0;
    AVPixelFormat format_ = AV_PIX_FMT_NONE;
    uint8_t* rgb_ = nullptr;         // the repeated picture, 24-bit
    std::vector<uint8_t> line_rgb_;  // one source line in RGB
    SwsContext* scaler_ = nullptr;
};

// A frame of the layout's size in `format`, black where no picture lies;
// null when memory runs out.
AVFrame* video_frame_alloc(const VideoLayout& layout, AVPixelFormat format);
// Whether a pixel format carries RGB (tagged as such) rather than YUV.
bool video_format_is_rgb(AVPixelFormat format);
