// SPDX-License-Identifier: MIT
// Scaling pictures to fit a frame.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/media/picture.h"

// How a picture is fitted into a frame that make writes: SCREEN for a frame
// the player shows at 4:3 (at 320 x 200 each pixel 6/5 as tall as it is
// wide), SQUARE keeping the picture's proportions.
enum class FitAspect { SCREEN, SQUARE };
constexpr int32_t SCREEN_PIXEL_WIDTH = 5, SCREEN_PIXEL_HEIGHT = 6;

// Where a picture lands inside a frame when it is scaled to fit, keeping its
// proportions, and centred. The source is given by its shown width and
// height, which need not be its size in pixels.
struct FitPlacement {
    int32_t left, top, width, height;
};
FitPlacement fit_placement(int32_t source_width, int32_t source_height, int32_t frame_width,
                           int32_t frame_height);

// Each output pixel is the mean of the source area it covers, so that a
// picture shrinks without aliasing and grows with sharp pixels.
// `output` has `output_stride` bytes per row.
void rgb_scale_area(const uint8_t* source, int32_t source_width, int32_t source_height, uint8_t* output,
                    int32_t output_width, int32_t output_height, int32_t output_stride);

// The area scaling of rgb_scale_area for the output pixels of `window`, fed
// the source rows it needs one at a time, top to bottom: each output row is
// written once its last source row has come, and only the rows under way
// are held, so the source need never be whole in memory.
class AreaScaler {
public:
    // The source pixels an output pixel covers, in one direction.
    struct Contribution {
        int32_t first;                // first source pixel
        std::vector<double> weights;  // for first, first + 1, ...; they sum to 1
    };

    AreaScaler(int32_t source_width, int32_t source_height, int32_t output_width, int32_t output_height,
               const PictureRect& window, uint8_t* output, int32_t output_stride);
    ~AreaScaler();
    AreaScaler(const AreaScaler&) = delete;
    AreaScaler& operator=(const AreaScaler&) = delete;

    // The source rows [first_row(), end_row()) to give, in order.
    int32_t first_row() const { return first_row_; }
    int32_t end_row() const { return end_row_; }
    // The next source row: source_width x 3 bytes of red, green and blue.
    void add_row(const uint8_t* rgb);

private:
    int32_t row_end(int32_t output_row) const;

    std::vector<Contribution> columns_, rows_;
    PictureRect window_;
    uint8_t* output_;
    int32_t output_stride_;
    int32_t first_row_ = 0, end_row_ = 0, next_row_ = 0;
    int32_t first_open_ = 0;                 // the first output row not yet written
    std::vector<double> across_;             // the source row scaled across
    std::vector<std::vector<double>> sums_;  // the open output rows, by row modulo their count
};

// The picture (square pixels) scaled to fit frame_width x frame_height and
// centred on black, so that it keeps its shape as `aspect` shows the frame.
// Palette entry numbers are scaled by the nearest source pixel and stay
// valid when the picture covers the frame or its palette has an entry that
// is black in `levels` for the border; otherwise the result has RGB only.
Picture picture_fit(const Picture& source, int32_t frame_width, int32_t frame_height, FitAspect aspect,
                    PaletteLevels levels = PaletteLevels::SIX_BIT);

// Brings `fitted`, made by picture_fit from an earlier state of `source`, up
// to date after the pixels of `changed` (in source coordinates) changed: only
// the output pixels those reach are worked out again, so the cost follows
// the change and not the size of the source.
void picture_fit_update(const Picture& source, const PictureRect& changed, FitAspect aspect, Picture* fitted,
                        PaletteLevels levels = PaletteLevels::SIX_BIT);
