#include "platform/display/frame_scale.h"

#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int32_t SOURCE_WIDTH = 320;
constexpr int32_t SOURCE_HEIGHT = 200;
constexpr int32_t FRAME_WIDTH = 320;
constexpr int32_t FRAME_HEIGHT = 240;

// The source position under the centre of target position `i` of `n`.
int32_t source_index(int32_t i, int32_t n, int32_t source_n) {
    return static_cast<int32_t>((int64_t{2 * i + 1} * source_n) / (2 * int64_t{n}));
}

// The source column of every target column for the last width asked, and
// one target line scaled from its source line.
struct ScaleCache {
    std::vector<int32_t> columns;
    std::vector<uint32_t> line;
};
ScaleCache cache;

void scale_line(const uint32_t* source_row, int32_t width) {
    if (static_cast<int32_t>(cache.columns.size()) != width) {
        cache.columns.resize(static_cast<size_t>(width));
        cache.line.resize(static_cast<size_t>(width));
        for (int32_t x = 0; x < width; ++x) cache.columns[x] = source_index(x, width, SOURCE_WIDTH);
    }
    for (int32_t x = 0; x < width; ++x) cache.line[x] = source_row[cache.columns[x]];
}

// The target is the window system's memory, written and never read back
// here: stores that bypass the cache do not fetch each line before
// overwriting it, which halves the cost of a large window.
void store_line(uint32_t* target, const uint32_t* line, int32_t width) {
    int32_t x = 0;
#if defined(__SSE2__)
    for (; x < width && (reinterpret_cast<uintptr_t>(target + x) & 15) != 0; ++x) target[x] = line[x];
    for (; x + 4 <= width; x += 4) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(target + x),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x)));
    }
#endif
    for (; x < width; ++x) target[x] = line[x];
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
    int32_t scaled_line = -1;
    for (int32_t y = 0; y < rect.height; ++y) {
        const int32_t line = source_index(y, rect.height, SOURCE_HEIGHT);
        // Target lines over the same source line are copies of one scaling.
        if (line != scaled_line) {
            scale_line(source + line * SOURCE_WIDTH, rect.width);
            scaled_line = line;
        }
        store_line(top_left + int64_t{y} * pitch_pixels, cache.line.data(), rect.width);
    }
#if defined(__SSE2__)
    _mm_sfence();  // the streamed stores are seen before the window system is told
#endif
}
