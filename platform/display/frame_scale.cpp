#include "platform/display/frame_scale.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int32_t FRAME_WIDTH = 320;
constexpr int32_t FRAME_HEIGHT = 240;
// Changed pixels closer than this along a line are written as one span: a
// few unchanged pixels cost less to write again than a span costs to start.
constexpr int32_t SPAN_GAP_PIXELS = 32;

// The source position under the centre of target position `i` of `n`.
int32_t source_index(int32_t i, int32_t n, int32_t source_n) {
    return static_cast<int32_t>((int64_t{2 * i + 1} * source_n) / (2 * int64_t{n}));
}

// Where each source column and line lands for the last sizes asked, and one
// target line scaled from its source line.
struct ScaleCache {
    int32_t source_width = -1, source_height = -1;
    int32_t width = -1, height = -1;
    std::vector<int32_t> columns;  // the source column of every target column
    // The first target column of each source column and the first target
    // line of each source line; the last entry is the target's width or
    // height. A source pixel that no target pixel takes has an empty range.
    std::vector<int32_t> column_start;
    std::vector<int32_t> line_start;
    std::vector<uint32_t> line;
};
ScaleCache cache;

void fill_starts(int32_t n, int32_t source_n, std::vector<int32_t>& starts) {
    starts.resize(static_cast<size_t>(source_n) + 1);
    int32_t i = 0;
    for (int32_t s = 0; s < source_n; ++s) {
        while (i < n && source_index(i, n, source_n) < s) ++i;
        starts[s] = i;
    }
    starts[source_n] = n;
}

void prepare(FrameSource source, int32_t width, int32_t height) {
    if (cache.source_width == source.width && cache.source_height == source.height && cache.width == width &&
        cache.height == height)
        return;
    cache.source_width = source.width;
    cache.source_height = source.height;
    cache.width = width;
    cache.height = height;
    cache.columns.resize(static_cast<size_t>(width));
    cache.line.resize(static_cast<size_t>(width));
    for (int32_t x = 0; x < width; ++x) cache.columns[x] = source_index(x, width, source.width);
    fill_starts(width, source.width, cache.column_start);
    fill_starts(height, source.height, cache.line_start);
}

bool nothing_to_scale(FrameSource source, FrameRect rect) {
    return rect.width <= 0 || rect.height <= 0 || source.width <= 0 || source.height <= 0;
}

// The target is the window system's memory, written and never read back
// here: stores that bypass the cache do not fetch each line before
// overwriting it, which halves the cost of a large window. They pay only for
// long runs: a short one leaves its cache lines partly written, and those
// cost the memory a read after all.
constexpr int32_t STREAMED_STORE_PIXELS_MIN = 128;

void store_line(uint32_t* target, const uint32_t* line, int32_t width) {
    int32_t x = 0;
#if defined(__SSE2__)
    if (width >= STREAMED_STORE_PIXELS_MIN) {
        for (; (reinterpret_cast<uintptr_t>(target + x) & 15) != 0; ++x) target[x] = line[x];
        for (; x + 4 <= width; x += 4) {
            _mm_stream_si128(reinterpret_cast<__m128i*>(target + x),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x)));
        }
    }
#endif
    std::copy(line + x, line + width, target + x);
}

void finish_stores() {
#if defined(__SSE2__)
    _mm_sfence();  // the streamed stores are seen before the window system is told
#endif
}

// Source columns [first, end) of source line `line`, scaled once and stored
// on every target line over it. `top_left` is the rect's first pixel.
void write_span(FrameSource source, int32_t line, int32_t first, int32_t end, uint32_t* top_left,
                int32_t pitch_pixels) {
    const int32_t x0 = cache.column_start[first];
    const int32_t x1 = cache.column_start[end];
    if (x0 == x1) return;
    const uint32_t* source_row = source.pixels + int64_t{line} * source.width;
    // At the source's own width the line is its own scaling.
    const uint32_t* scaled = source_row;
    if (cache.width != source.width) {
        for (int32_t x = x0; x < x1; ++x) cache.line[x] = source_row[cache.columns[x]];
        scaled = cache.line.data();
    }
    for (int32_t y = cache.line_start[line]; y < cache.line_start[line + 1]; ++y)
        store_line(top_left + int64_t{y} * pitch_pixels + x0, scaled + x0, x1 - x0);
}

// Adds the target area of source columns [first, end) on source line
// `line`, joined to the last area when it continues it downwards or when
// there is no room for another.
void add_area(FrameChanges* changes, FrameRect rect, int32_t line, int32_t first, int32_t end) {
    const FrameRect area{rect.x + cache.column_start[first], rect.y + cache.line_start[line],
                         cache.column_start[end] - cache.column_start[first],
                         cache.line_start[line + 1] - cache.line_start[line]};
    if (area.width == 0 || area.height == 0) return;
    if (changes->count > 0) {
        FrameRect& last = changes->areas[changes->count - 1];
        if (last.y + last.height == area.y || changes->count == FRAME_CHANGED_AREAS_MAX) {
            const int32_t left = std::min(last.x, area.x);
            const int32_t right = std::max(last.x + last.width, area.x + area.width);
            last = {left, last.y, right - left, area.y + area.height - last.y};
            return;
        }
    }
    changes->areas[changes->count++] = area;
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

void frame_scale(FrameSource source, uint32_t* target, int32_t pitch_pixels, FrameRect rect) {
    frame_scale_lines(source, 0, source.height, target, pitch_pixels, rect);
}

FrameRect frame_scale_lines(FrameSource source, int32_t first_line, int32_t end_line, uint32_t* target,
                            int32_t pitch_pixels, FrameRect rect) {
    first_line = std::max(first_line, 0);
    end_line = std::min(end_line, source.height);
    if (nothing_to_scale(source, rect) || first_line >= end_line) return FrameRect{rect.x, rect.y, 0, 0};
    prepare(source, rect.width, rect.height);
    uint32_t* top_left = target + int64_t{rect.y} * pitch_pixels + rect.x;
    for (int32_t line = first_line; line < end_line; ++line)
        write_span(source, line, 0, source.width, top_left, pitch_pixels);
    finish_stores();
    const int32_t top = cache.line_start[first_line];
    return FrameRect{rect.x, rect.y + top, rect.width, cache.line_start[end_line] - top};
}

FrameChanges frame_scale_changes(const uint32_t* before, FrameSource after, uint32_t* target,
                                 int32_t pitch_pixels, FrameRect rect) {
    FrameChanges changes{};
    if (nothing_to_scale(after, rect)) return changes;
    prepare(after, rect.width, rect.height);
    uint32_t* top_left = target + int64_t{rect.y} * pitch_pixels + rect.x;
    const int32_t width = after.width;
    for (int32_t line = 0; line < after.height; ++line) {
        if (cache.line_start[line] == cache.line_start[line + 1]) continue;  // no target line shows it
        const uint32_t* was = before + int64_t{line} * width;
        const uint32_t* now = after.pixels + int64_t{line} * width;
        int32_t line_first = width;
        int32_t line_end = 0;
        int32_t x = 0;
        for (;;) {
            while (x < width && was[x] == now[x]) ++x;
            if (x == width) break;
            const int32_t first = x;
            int32_t end = x + 1;
            for (x = end; x < width && x - end < SPAN_GAP_PIXELS; ++x) {
                if (was[x] != now[x]) end = x + 1;
            }
            write_span(after, line, first, end, top_left, pitch_pixels);
            line_first = std::min(line_first, first);
            line_end = end;
            x = end;
        }
        if (line_first < line_end) add_area(&changes, rect, line, line_first, line_end);
    }
    finish_stores();
    return changes;
}
