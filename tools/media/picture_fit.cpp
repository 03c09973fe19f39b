#include "tools/media/picture_fit.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct Contribution {
    int32_t first;                // first source pixel
    std::vector<double> weights;  // for first, first + 1, ...; they sum to 1
};

// The source pixels that output pixel i of `output_size` covers, each with
// the share of its area.
std::vector<Contribution> area_contributions(int32_t source_size, int32_t output_size) {
    std::vector<Contribution> result(static_cast<size_t>(output_size));
    const double scale = static_cast<double>(source_size) / output_size;
    for (int32_t i = 0; i < output_size; ++i) {
        const double start = i * scale, end = (i + 1) * scale;
        Contribution& c = result[static_cast<size_t>(i)];
        c.first = static_cast<int32_t>(std::floor(start));
        const int32_t last = std::min(source_size - 1, static_cast<int32_t>(std::ceil(end)) - 1);
        for (int32_t s = c.first; s <= last; ++s) {
            const double overlap = std::min(end, s + 1.0) - std::max(start, static_cast<double>(s));
            c.weights.push_back(std::max(0.0, overlap) / scale);
        }
    }
    return result;
}

int32_t rounded_ratio(int64_t numerator, int64_t denominator) {
    return static_cast<int32_t>((2 * numerator + denominator) / (2 * denominator));
}

}  // namespace

FitPlacement fit_placement(int32_t source_width, int32_t source_height, int32_t frame_width,
                           int32_t frame_height) {
    int32_t width = frame_width, height = frame_height;
    // Compare the proportions exactly: source_width / source_height against frame_width / frame_height.
    if (int64_t{source_width} * frame_height >= int64_t{source_height} * frame_width) {
        height =
            std::clamp(rounded_ratio(int64_t{source_height} * frame_width, source_width), 1, frame_height);
    } else {
        width =
            std::clamp(rounded_ratio(int64_t{source_width} * frame_height, source_height), 1, frame_width);
    }
    return {(frame_width - width) / 2, (frame_height - height) / 2, width, height};
}

void rgb_scale_area(const uint8_t* source, int32_t source_width, int32_t source_height, uint8_t* output,
                    int32_t output_width, int32_t output_height, int32_t output_stride) {
    const std::vector<Contribution> columns = area_contributions(source_width, output_width);
    const std::vector<Contribution> rows = area_contributions(source_height, output_height);
    // Across first, one source row at a time, then down.
    std::vector<double> across(static_cast<size_t>(source_height) * output_width * 3);
    for (int32_t y = 0; y < source_height; ++y) {
        const uint8_t* row = source + static_cast<size_t>(y) * source_width * 3;
        double* out = &across[static_cast<size_t>(y) * output_width * 3];
        for (int32_t x = 0; x < output_width; ++x) {
            const Contribution& c = columns[static_cast<size_t>(x)];
            double sum[3] = {0, 0, 0};
            for (size_t k = 0; k < c.weights.size(); ++k) {
                const uint8_t* pixel = row + (static_cast<size_t>(c.first) + k) * 3;
                for (int ch = 0; ch < 3; ++ch) sum[ch] += c.weights[k] * pixel[ch];
            }
            for (int ch = 0; ch < 3; ++ch) out[3 * x + ch] = sum[ch];
        }
    }
    for (int32_t y = 0; y < output_height; ++y) {
        const Contribution& c = rows[static_cast<size_t>(y)];
        uint8_t* out = output + static_cast<size_t>(y) * output_stride;
        for (int32_t x = 0; x < output_width * 3; ++x) {
            double sum = 0;
            for (size_t k = 0; k < c.weights.size(); ++k) {
                sum += c.weights[k] * across[(static_cast<size_t>(c.first) + k) * output_width * 3 + x];
            }
            out[x] = static_cast<uint8_t>(std::clamp(std::lround(sum), 0L, 255L));
        }
    }
}

Picture picture_fit(const Picture& source, int32_t frame_width, int32_t frame_height, PixelAspect aspect) {
    // On the screen a frame pixel is taller than wide, so the picture needs
    // fewer rows for the same shape: compare it as the frame's pixels show it.
    const bool screen = aspect == PixelAspect::SCREEN;
    const FitPlacement place =
        fit_placement(source.width * (screen ? SCREEN_PIXEL_HEIGHT : 1),
                      source.height * (screen ? SCREEN_PIXEL_WIDTH : 1), frame_width, frame_height);
    Picture result;
    result.width = frame_width;
    result.height = frame_height;
    result.rgb.assign(static_cast<size_t>(frame_width) * frame_height * 3, 0);
    rgb_scale_area(source.rgb.data(), source.width, source.height,
                   &result.rgb[(static_cast<size_t>(place.top) * frame_width + place.left) * 3], place.width,
                   place.height, frame_width * 3);
    if (!source.indexed) return result;

    const bool covers = place.width == frame_width && place.height == frame_height;
    int border = -1;
    for (int i = 0; i < 256 && border < 0 && !covers; ++i) {
        const uint8_t* c = &source.palette[3 * i];
        if (level_reduce_6bit(c[0]) == 0 && level_reduce_6bit(c[1]) == 0 && level_reduce_6bit(c[2]) == 0)
            border = i;
    }
    if (!covers && border < 0) return result;
    result.indexed = true;
    result.palette = source.palette;
    result.indices.assign(static_cast<size_t>(frame_width) * frame_height,
                          static_cast<uint8_t>(std::max(border, 0)));
    for (int32_t y = 0; y < place.height; ++y) {
        const int32_t sy =
            static_cast<int32_t>((int64_t{2 * y + 1} * source.height) / (2 * int64_t{place.height}));
        for (int32_t x = 0; x < place.width; ++x) {
            const int32_t sx =
                static_cast<int32_t>((int64_t{2 * x + 1} * source.width) / (2 * int64_t{place.width}));
            const uint8_t entry = source.indices[static_cast<size_t>(sy) * source.width + sx];
            const size_t at = static_cast<size_t>(place.top + y) * frame_width + place.left + x;
            result.indices[at] = entry;
            // The colours follow the entries, so both describe one image.
            std::copy_n(&source.palette[3 * size_t{entry}], 3, &result.rgb[3 * at]);
        }
    }
    return result;
}
