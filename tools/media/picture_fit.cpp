// SPDX-License-Identifier: MIT
#include "tools/media/picture_fit.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using Contribution = AreaScaler::Contribution;

// The source pixels that output pixel i of `output_size` covers, each with
// the share of its area.
std::vector<Contribution> area_contributions(int32_t source_size, int32_t output_size) {
    std::vector<Contribution> result(static_cast<size_t>(output_size));
    // Source pixels per output pixel. From 5 pixels to 2 it is 2.5: output 0 covers [0, 2.5) and
    // takes pixels 0, 1 and 2 with weights 0.4, 0.4 and 0.2.
    const double scale = static_cast<double>(source_size) / output_size;
    for (int32_t i = 0; i < output_size; ++i) {
        const double start = i * scale, end = (i + 1) * scale;
        Contribution& c = result[static_cast<size_t>(i)];
        c.first = static_cast<int32_t>(std::floor(start));
        // The span excludes its end, so an end of 5.0 gives pixel 4 and one of 2.5 gives pixel 2.
        // The min keeps an end that rounding pushed past the source from naming a pixel outside
        // it.
        const int32_t last = std::min(source_size - 1, static_cast<int32_t>(std::ceil(end)) - 1);
        for (int32_t s = c.first; s <= last; ++s) {
            const double overlap = std::min(end, s + 1.0) - std::max(start, static_cast<double>(s));
            // Dividing by the span's length turns an overlap into a share. When growing 2 pixels
            // to 4, output 1 covers [0.5, 1) and takes pixel 0 with weight 1, which keeps edges
            // sharp.
            c.weights.push_back(std::max(0.0, overlap) / scale);
        }
    }
    return result;
}

// Nearest integer with halves going up, without floating point: 7 / 2 gives (14 + 2) / 4 = 4. It
// needs a numerator that is not negative and a positive denominator.
int32_t rounded_ratio(int64_t numerator, int64_t denominator) {
    return static_cast<int32_t>((2 * numerator + denominator) / (2 * denominator));
}

}  // namespace

// The axis that limits the picture fills the frame and the other follows from the proportions. For
// 400 x 300 in 320 x 200, 400 * 200 is less than 300 * 320, so the height stays 200 and the width
// becomes 267. Source sides must be positive, as they are divisors.
FitPlacement fit_placement(int32_t source_width, int32_t source_height, int32_t frame_width,
                           int32_t frame_height) {
    int32_t width = frame_width, height = frame_height;
    // Compare the proportions exactly: source_width / source_height against frame_width / frame_height.
    if (int64_t{source_width} * frame_height >= int64_t{source_height} * frame_width) {
        // A very flat picture would round to no rows at all (1000 x 1 in a frame 320 wide gives
        // 0.32), so at least one is kept.
        height =
            std::clamp(rounded_ratio(int64_t{source_height} * frame_width, source_width), 1, frame_height);
    } else {
        width =
            std::clamp(rounded_ratio(int64_t{source_width} * frame_height, source_height), 1, frame_width);
    }
    // An odd remainder puts the extra pixel at the right or bottom: 53 spare columns split into 26
    // and 27.
    return {(frame_width - width) / 2, (frame_height - height) / 2, width, height};
}

namespace {

// The output pixels, in one direction, that source pixels [first, end) reach.
void reached_outputs(int32_t first, int32_t end, int32_t source_size, int32_t output_size, int32_t* out_first,
                     int32_t* out_end) {
    // Inverts the mapping of area_contributions, then widens it by one output pixel on each side
    // to absorb rounding. Scaling 10 to 5, source pixels [4, 6) give outputs [1, 4), although only
    // output 2 covers them.
    const double scale = static_cast<double>(source_size) / output_size;
    *out_first = std::clamp(static_cast<int32_t>(std::floor(first / scale)) - 1, 0, output_size);
    *out_end = std::clamp(static_cast<int32_t>(std::ceil(end / scale)) + 1, 0, output_size);
}

// Output pixels [x0, x1) x [y0, y1) of the area scaling of rgb_scale_area.
void scale_area_window(const uint8_t* source, int32_t source_width, int32_t source_height, uint8_t* output,
                       int32_t output_width, int32_t output_height, int32_t output_stride,
                       const PictureRect& window) {
    AreaScaler scaler(source_width, source_height, output_width, output_height, window, output,
                      output_stride);
    for (int32_t y = scaler.first_row(); y < scaler.end_row(); ++y)
        scaler.add_row(source + static_cast<size_t>(y) * source_width * 3);
}

// Whether a fitted picture keeps palette entries: when it covers the frame,
// or the palette has an entry that is black as `levels` store it for the
// border (which is returned).
bool fitted_keeps_indices(const Picture& source, const FitPlacement& place, int32_t frame_width,
                          int32_t frame_height, PaletteLevels levels, int* border) {
    *border = -1;
    if (!source.indexed) return false;
    // Without a border no black entry is needed, and `border` stays -1.
    if (place.width == frame_width && place.height == frame_height) return true;
    for (int i = 0; i < 256 && *border < 0; ++i) {
        const uint8_t* c = &source.palette[3 * i];
        const uint8_t brightest = std::max({c[0], c[1], c[2]});
        // At 6 bits the values 0 to 3 are all stored as 0, so (3, 2, 0) serves as black there but
        // not at 8 bits. The first match wins, so an unchanged palette and levels give the same
        // entry again, which picture_fit_update relies on.
        if ((levels == PaletteLevels::SIX_BIT ? level_reduce_6bit(brightest) : brightest) == 0) *border = i;
    }
    return *border >= 0;
}

// Refits the output pixels of `window` (in placed-picture coordinates) from
// the source into `result`, colours and, when kept, entries.
void fit_window(const Picture& source, const FitPlacement& place, const PictureRect& window,
                Picture* result) {
    const int32_t frame_width = result->width;
    scale_area_window(source.rgb.data(), source.width, source.height,
                      &result->rgb[(static_cast<size_t>(place.top) * frame_width + place.left) * 3],
                      place.width, place.height, frame_width * 3, window);
    if (!result->indexed) return;
    for (int32_t y = window.top; y < window.bottom; ++y) {
        // Samples at the output pixel's centre: from 5 rows to 2, y = 0 gives 5 / 4 = 1 and y = 1
        // gives 15 / 4 = 3. A centre lies inside the source, so no clamp is needed.
        const int32_t sy =
            static_cast<int32_t>((int64_t{2 * y + 1} * source.height) / (2 * int64_t{place.height}));
        for (int32_t x = window.left; x < window.right; ++x) {
            const int32_t sx =
                static_cast<int32_t>((int64_t{2 * x + 1} * source.width) / (2 * int64_t{place.width}));
            const uint8_t entry = source.indices[static_cast<size_t>(sy) * source.width + sx];
            const size_t at = static_cast<size_t>(place.top + y) * frame_width + place.left + x;
            result->indices[at] = entry;
            // The colours follow the entries, so both describe one image.
            std::copy_n(&source.palette[3 * size_t{entry}], 3, &result->rgb[3 * at]);
        }
    }
}

// On the screen a frame pixel is taller than wide, so the picture needs
// fewer rows for the same shape: it is placed as the frame's pixels show it.
FitPlacement shown_placement(const Picture& source, int32_t frame_width, int32_t frame_height,
                             FitAspect aspect) {
    const bool screen = aspect == FitAspect::SCREEN;
    return fit_placement(source.width * (screen ? SCREEN_PIXEL_HEIGHT : 1),
                         source.height * (screen ? SCREEN_PIXEL_WIDTH : 1), frame_width, frame_height);
}

}  // namespace

AreaScaler::AreaScaler(int32_t source_width, int32_t source_height, int32_t output_width,
                       int32_t output_height, const PictureRect& window, uint8_t* output,
                       int32_t output_stride)
    : columns_(area_contributions(source_width, output_width)),
      rows_(area_contributions(source_height, output_height)),
      window_(window),
      output_(output),
      output_stride_(output_stride) {
    if (window.left >= window.right || window.top >= window.bottom) return;
    first_row_ = rows_[static_cast<size_t>(window.top)].first;
    const Contribution& last = rows_[static_cast<size_t>(window.bottom - 1)];
    end_row_ = last.first + static_cast<int32_t>(last.weights.size());
    next_row_ = first_row_;
    first_open_ = window.top;
    const auto values = static_cast<size_t>(window.right - window.left) * 3;
    across_.resize(values);
    // An output row is open from its first source row to its last; a
    // source row reaches at most this many output rows.
    int32_t most_open = 1;
    for (int32_t y = window.top, lowest = window.top; y < window.bottom; ++y) {
        const int32_t first = rows_[static_cast<size_t>(y)].first;
        while (row_end(lowest) <= first) ++lowest;
        most_open = std::max(most_open, y - lowest + 1);
    }
    sums_.assign(static_cast<size_t>(most_open), std::vector<double>(values, 0.0));
}

AreaScaler::~AreaScaler() = default;

int32_t AreaScaler::row_end(int32_t y) const {
    const Contribution& c = rows_[static_cast<size_t>(y)];
    return c.first + static_cast<int32_t>(c.weights.size());
}

void AreaScaler::add_row(const uint8_t* rgb) {
    const int32_t source_y = next_row_++;
    const int32_t width = window_.right - window_.left;
    // Across first, then into each output row this source row reaches, in
    // the order of the source rows, so the sums are the same as of a whole
    // picture scaled at once.
    for (int32_t x = window_.left; x < window_.right; ++x) {
        const Contribution& c = columns_[static_cast<size_t>(x)];
        double sum[3] = {0, 0, 0};
        for (size_t k = 0; k < c.weights.size(); ++k) {
            const uint8_t* pixel = rgb + (static_cast<size_t>(c.first) + k) * 3;
            for (int ch = 0; ch < 3; ++ch) sum[ch] += c.weights[k] * pixel[ch];
        }
        for (int ch = 0; ch < 3; ++ch) across_[3 * static_cast<size_t>(x - window_.left) + ch] = sum[ch];
    }
    const auto open = static_cast<int32_t>(sums_.size());
    for (int32_t y = first_open_; y < window_.bottom && rows_[static_cast<size_t>(y)].first <= source_y;
         ++y) {
        const Contribution& c = rows_[static_cast<size_t>(y)];
        std::vector<double>& sum = sums_[static_cast<size_t>(y % open)];
        const double weight = c.weights[static_cast<size_t>(source_y - c.first)];
        for (int32_t v = 0; v < width * 3; ++v)
            sum[static_cast<size_t>(v)] += weight * across_[static_cast<size_t>(v)];
    }
    // Rows whose last source row this was are done.
    while (first_open_ < window_.bottom && row_end(first_open_) == source_y + 1) {
        std::vector<double>& sum = sums_[static_cast<size_t>(first_open_ % open)];
        uint8_t* out = output_ + static_cast<size_t>(first_open_) * output_stride_ +
                       static_cast<size_t>(window_.left) * 3;
        for (int32_t v = 0; v < width * 3; ++v) {
            out[v] = static_cast<uint8_t>(std::clamp(std::lround(sum[static_cast<size_t>(v)]), 0L, 255L));
            sum[static_cast<size_t>(v)] = 0;
        }
        ++first_open_;
    }
}

void rgb_scale_area(const uint8_t* source, int32_t source_width, int32_t source_height, uint8_t* output,
                    int32_t output_width, int32_t output_height, int32_t output_stride) {
    scale_area_window(source, source_width, source_height, output, output_width, output_height, output_stride,
                      {0, 0, output_width, output_height});
}

Picture picture_fit(const Picture& source, int32_t frame_width, int32_t frame_height, FitAspect aspect,
                    PaletteLevels levels) {
    const FitPlacement place = shown_placement(source, frame_width, frame_height, aspect);
    Picture result;
    result.width = frame_width;
    result.height = frame_height;
    result.rgb.assign(static_cast<size_t>(frame_width) * frame_height * 3, 0);
    int border = -1;
    result.indexed = fitted_keeps_indices(source, place, frame_width, frame_height, levels, &border);
    if (result.indexed) {
        result.palette = source.palette;
        result.indices.assign(static_cast<size_t>(frame_width) * frame_height,
                              static_cast<uint8_t>(std::max(border, 0)));
    }
    fit_window(source, place, {0, 0, place.width, place.height}, &result);
    return result;
}

void picture_fit_update(const Picture& source, const PictureRect& changed, FitAspect aspect, Picture* fitted,
                        PaletteLevels levels) {
    const FitPlacement place = shown_placement(source, fitted->width, fitted->height, aspect);
    int border = -1;
    const bool indexed = fitted_keeps_indices(source, place, fitted->width, fitted->height, levels, &border);
    if (indexed != fitted->indexed || (indexed && source.palette != fitted->palette)) {
        *fitted = picture_fit(source, fitted->width, fitted->height, aspect, levels);
        return;
    }
    PictureRect window;
    reached_outputs(changed.left, changed.right, source.width, place.width, &window.left, &window.right);
    reached_outputs(changed.top, changed.bottom, source.height, place.height, &window.top, &window.bottom);
    fit_window(source, place, window, fitted);
}
