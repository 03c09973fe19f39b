// The animation's picture as a video frame: where the 320 x 200 picture lies
// in the frame and at what shape, and its conversion from palette indices to
// the encoder's pixel format.
#pragma once
#include <cstdint>
#include <string>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
}

struct SwsContext;

enum class VideoPixelAspect { CRT, SQUARE };

struct VideoSizeRequest {
    int32_t width = 0;  // 0: the default for the shape
    int32_t height = 0;
    bool native = false;  // the source's own pixels, shaped by the sample aspect
    VideoPixelAspect aspect = VideoPixelAspect::CRT;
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

// False with a reason for a size that cannot hold a picture.
bool video_layout_for(const VideoSizeRequest& request, int32_t source_width, int32_t source_height,
                      VideoLayout& layout, std::string& error);

// Turns indexed pictures into frames of one pixel format: repeats the pixels
// in RGB, reduces smoothly when asked to, then converts once with BT.709
// coefficients (limited range for YUV, full for RGB).
class VideoPictureConverter {
public:
    VideoPictureConverter() = default;
    ~VideoPictureConverter();
    VideoPictureConverter(const VideoPictureConverter&) = delete;
    VideoPictureConverter& operator=(const VideoPictureConverter&) = delete;

    bool begin(const VideoLayout& layout, int32_t source_width, int32_t source_height, AVPixelFormat format,
               std::string& error);
    // Fills `frame` (allocated for the layout's frame and format) from the
    // pixels and their 6-bit colour map.
    bool convert(const uint8_t* pixels, const uint8_t* color_map, AVFrame* frame);

private:
    VideoLayout layout_{};
    int32_t source_width_ = 0, source_height_ = 0;
    int32_t enlarged_width_ = 0, enlarged_height_ = 0;
    AVPixelFormat format_ = AV_PIX_FMT_NONE;
    uint8_t* rgb_ = nullptr;  // the repeated picture, 24-bit
    SwsContext* scaler_ = nullptr;
};

// A frame of the layout's size in `format`, black where no picture lies;
// null when memory runs out.
AVFrame* video_frame_alloc(const VideoLayout& layout, AVPixelFormat format);
// Whether a pixel format carries RGB (tagged as such) rather than YUV.
bool video_format_is_rgb(AVPixelFormat format);
