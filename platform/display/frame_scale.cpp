#include "platform/display/frame_scale.h"

#include <cstring>
#include <vector>

namespace {

constexpr int32_t SOURCE_WIDTH = 320;
constexpr int32_t SOURCE_HEIGHT = 200;
constexpr int32_t FRAME_WIDTH = 320;
constexpr int32_t FRAME_HEIGHT = 240;

// The source position under the centre of target position `i` of `n`.
int32_t source_index(int32_t i, int32_t n, int32_t source_n) {
    return static_cast<int32_t>((int64_t{2 * i + 1} * source_n) / (2 * int64_t{n}));
}

// The source column of every target column, for the last width asked.
const std::vector<int32_t>& source_columns(int32_t width) {
    static std::vector<int32_t> columns;
    if (static_cast<int32_t>(columns.size()) != width) {
        columns.resize(static_cast<size_t>(width));
        for (int32_t x = 0; x < width; ++x) columns[x] = source_index(x, width, SOURCE_WIDTH);
    }
    return columns;
}

}  // namespace

FrameRect frame_rect(int32_t output_width, int32_t output_height) {
    FrameRect rect{0, 0, 0, 0};
    if (output_width <= 0 || output_height <= 0) return rect;
    const int32_t scale = output_width / FRAME_WIDTH < output_height / FRAME_HEIGHT
                              ? output_width / FRAME_WIDTH
                              : output_height / FRAME_HEIGHT;
    if (scale >= 1) {
        rect.width = FRAME_WIDTH * scale;
        rect.height = FRAME_HEIGHT * scale;
    } else if (int64_t{output_width} * FRAME_HEIGHT > int64_t{output_height} * FRAME_WIDTH) {
        rect.height = output_height;
        rect.width = output_height * FRAME_WIDTH / FRAME_HEIGHT;
    } else {
        rect.width = output_width;
        rect.height = output_width * FRAME_HEIGHT / FRAME_WIDTH;
    }
    rect.x = (output_width - rect.width) / 2;
    rect.y = (output_height - rect.height) / 2;
    return rect;
}

void frame_scale(const uint32_t* source, uint32_t* target, int32_t pitch_pixels, FrameRect rect) {
    if (rect.width <= 0 || rect.height <= 0) return;
    uint32_t* top_left = target + int64_t{rect.y} * pitch_pixels + rect.x;
    int32_t previous_line = -1;
    const uint32_t* previous_row = nullptr;
    for (int32_t y = 0; y < rect.height; ++y) {
        uint32_t* row = top_left + int64_t{y} * pitch_pixels;
        const int32_t line = source_index(y, rect.height, SOURCE_HEIGHT);
        // Target lines over the same source line are copies of the first.
        if (line == previous_line) {
            std::memcpy(row, previous_row, sizeof(uint32_t) * static_cast<size_t>(rect.width));
            continue;
        }
        const uint32_t* source_row = source + line * SOURCE_WIDTH;
        if (rect.width % SOURCE_WIDTH == 0) {
            const int32_t repeat = rect.width / SOURCE_WIDTH;
            uint32_t* out = row;
            for (int32_t x = 0; x < SOURCE_WIDTH; ++x) {
                for (int32_t k = 0; k < repeat; ++k) *out++ = source_row[x];
            }
        } else {
            const std::vector<int32_t>& columns = source_columns(rect.width);
            for (int32_t x = 0; x < rect.width; ++x) row[x] = source_row[columns[x]];
        }
        previous_line = line;
        previous_row = row;
    }
}
