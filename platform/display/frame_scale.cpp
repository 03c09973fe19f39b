// SPDX-License-Identifier: MIT
#include "platform/display/frame_scale.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int32_t FRAME_WIDTH = 320;
constexpr int32_t FRAME_HEIGHT = 240;
// Changed pixels less than this many target pixels apart along a line are
// written as one span: a few unchanged pixels cost less to write again than
// a span costs to start.
constexpr int32_t SPAN_GAP_TARGET_PIXELS = 32;
// A scaled line is filled four pixels at a store, which may run this far
// past the end of its last source pixel.
constexpr int32_t FILL_OVERRUN_PIXELS = 3;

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
    cache.line.resize(static_cast<size_t>(width) + FILL_OVERRUN_PIXELS);
    cache.columns.resize(static_cast<size_t>(width));
    for (int32_t x = 0; x < width; ++x) cache.columns[x] = source_index(x, width, source.width);
    fill_starts(width, source.width, cache.column_start);
    fill_starts(height, source.height, cache.line_start);
}

bool nothing_to_scale(FrameSource source, FrameRect rect) {
    return rect.width <= 0 || rect.height <= 0 || source.width <= 0 || source.height <= 0;
}

// The target is the window system's memory, written and never read back
// here: stores that bypass the cache do not fetch each line before
// overwriting it, which halves the cost of a large window. A span is
// widened to whole cache lines of the target (their other pixels written
// again as they are), so that none is left partly written, which would cost
// the memory a read after all.
constexpr int32_t CACHE_LINE_PIXELS = 16;

// Four pixels for one streamed store (without SSE2, pixels go one by one).
#if defined(__SSE2__)
using FourPixels = __m128i;
FourPixels four_loaded(const uint32_t* pixels) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
}
FourPixels four_of(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return _mm_set_epi32(static_cast<int>(d), static_cast<int>(c), static_cast<int>(b), static_cast<int>(a));
}
#else
struct FourPixels {};
FourPixels four_loaded(const uint32_t*) {
    return {};
}
FourPixels four_of(uint32_t, uint32_t, uint32_t, uint32_t) {
    return {};
}
#endif

// Writes `width` pixels at `target`: four at a time from `four_at` (pixels
// x to x + 3), streamed, where the target is aligned; single ones from
// `one_at`.
template <class FourAt, class OneAt>
void store_pixels(uint32_t* target, int32_t width, FourAt four_at, OneAt one_at) {
    int32_t x = 0;
#if defined(__SSE2__)
    for (; x < width && (reinterpret_cast<uintptr_t>(target + x) & 15) != 0; ++x) target[x] = one_at(x);
    for (; x + 4 <= width; x += 4) _mm_stream_si128(reinterpret_cast<__m128i*>(target + x), four_at(x));
#endif
    for (; x < width; ++x) target[x] = one_at(x);
}

void store_line(uint32_t* target, const uint32_t* line, int32_t width) {
    store_pixels(
        target, width, [line](int32_t x) { return four_loaded(line + x); },
        [line](int32_t x) { return line[x]; });
}

void finish_stores() {
#if defined(__SSE2__)
    _mm_sfence();  // the streamed stores are seen before the window system is told
#endif
}

// Source columns [first, end) of one line into the scaled line, each pixel
// repeated over its target columns; `pixel_at` gives the 32-bit pixel of a
// source column.
template <class PixelAt>
void fill_columns(int32_t first, int32_t end, PixelAt pixel_at) {
    uint32_t* line = cache.line.data();
    const int32_t* starts = cache.column_start.data();
    for (int32_t s = first; s < end; ++s) {
        const uint32_t value = pixel_at(s);
#if defined(__SSE2__)
        const __m128i four = _mm_set1_epi32(static_cast<int>(value));
        for (int32_t x = starts[s]; x < starts[s + 1]; x += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(line + x), four);
#else
        std::fill(line + starts[s], line + starts[s + 1], value);
#endif
    }
}

// Source columns [first, end) of source line `line` scaled: the scaled line,
// whose target columns are those of the whole line.
const uint32_t* scaled_columns(FrameSource source, int32_t line, int32_t first, int32_t end) {
    const int64_t row = int64_t{line} * source.width;
    if (source.indices != nullptr) {
        const uint8_t* indices = source.indices + row;
        const uint32_t* colours = source.colours;
        fill_columns(first, end, [indices, colours](int32_t s) { return colours[indices[s]]; });
        return cache.line.data();
    }
    const uint32_t* pixels = source.pixels + row;
    // At the source's own width the line is its own scaling.
    if (cache.width == source.width) return pixels;
    fill_columns(first, end, [pixels](int32_t s) { return pixels[s]; });
    return cache.line.data();
}

// Source columns [first, end) of source line `line`, scaled once and stored
// on every target line over it, widened to the whole cache lines of the
// first of them within the picture. `top_left` is the rect's first pixel.
void write_span(FrameSource source, int32_t line, int32_t first, int32_t end, uint32_t* top_left,
                int32_t pitch_pixels) {
    int32_t x0 = cache.column_start[first];
    int32_t x1 = cache.column_start[end];
    if (x0 == x1) return;
    const uint32_t* first_row = top_left + int64_t{cache.line_start[line]} * pitch_pixels;
    const auto pixels_into_cache_line = [first_row](int32_t x) {
        return static_cast<int32_t>((reinterpret_cast<uintptr_t>(first_row + x) / sizeof *first_row) %
                                    CACHE_LINE_PIXELS);
    };
    x0 = std::max(0, x0 - pixels_into_cache_line(x0));
    if (const int32_t into = pixels_into_cache_line(x1); into != 0)
        x1 = std::min(cache.width, x1 + CACHE_LINE_PIXELS - into);
    if (source.indices != nullptr && cache.width == source.width) {
        // Column for column: looked up straight into the target, with no
        // scaled line between (writing one and reading it back at once
        // costs more than the lookups).
        const uint8_t* indices = source.indices + int64_t{line} * source.width + x0;
        const uint32_t* colours = source.colours;
        const auto one_at = [indices, colours](int32_t x) { return colours[indices[x]]; };
        const auto four_at = [one_at](int32_t x) {
            return four_of(one_at(x), one_at(x + 1), one_at(x + 2), one_at(x + 3));
        };
        for (int32_t y = cache.line_start[line]; y < cache.line_start[line + 1]; ++y)
            store_pixels(top_left + int64_t{y} * pitch_pixels + x0, x1 - x0, four_at, one_at);
        return;
    }
    const uint32_t* scaled = scaled_columns(source, line, cache.columns[x0], cache.columns[x1 - 1] + 1);
    for (int32_t y = cache.line_start[line]; y < cache.line_start[line + 1]; ++y)
        store_line(top_left + int64_t{y} * pitch_pixels + x0, scaled + x0, x1 - x0);
}

// Lines are compared a group of pixels at a time, and exactly only where a
// group may hold a difference.
constexpr int32_t GROUP_PIXELS = 8;

// Where one line of two indexed pictures looks different: a pixel differs
// when its colour does, whatever its index. A group looks the same when its
// indices are the same and none of them is a colour that changed.
struct IndexedLines {
    const uint8_t* was;
    const uint8_t* now;
    const uint32_t* was_colours;
    const uint32_t* now_colours;
    const uint8_t* recoloured;  // nonzero for each index whose colour changed
    bool any_recoloured;

    bool differs(int32_t x) const { return was_colours[was[x]] != now_colours[now[x]]; }
    bool alike_group(int32_t x) const {
        static_assert(GROUP_PIXELS == sizeof(uint64_t));
        uint64_t was_group, now_group;
        std::memcpy(&was_group, was + x, sizeof was_group);
        std::memcpy(&now_group, now + x, sizeof now_group);
        if (was_group != now_group) return false;
        if (!any_recoloured) return true;
        const uint8_t* p = now + x;
        return (recoloured[p[0]] | recoloured[p[1]] | recoloured[p[2]] | recoloured[p[3]] | recoloured[p[4]] |
                recoloured[p[5]] | recoloured[p[6]] | recoloured[p[7]]) == 0;
    }
};

struct PixelLines {
    const uint32_t* was;
    const uint32_t* now;

    bool differs(int32_t x) const { return was[x] != now[x]; }
    bool alike_group(int32_t x) const {
        return std::memcmp(was + x, now + x, GROUP_PIXELS * sizeof *was) == 0;
    }
};

// The start of the first group at or after `x` (groups start every
// GROUP_PIXELS from the line's start) that may hold a difference; within the
// last, shorter group, its first pixel that differs; otherwise `width`.
template <class Lines>
int32_t next_changed_group(const Lines& lines, int32_t x, int32_t width) {
    while (x + GROUP_PIXELS <= width && lines.alike_group(x)) x += GROUP_PIXELS;
    if (x + GROUP_PIXELS <= width) return x;
    while (x < width && !lines.differs(x)) ++x;
    return x;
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

// Writes the spans of source line `line` where `lines` finds differences,
// those closer than SPAN_GAP_TARGET_PIXELS joined, and adds the line's
// changed area.
template <class Lines>
void write_line_changes(const Lines& lines, FrameSource after, int32_t line, uint32_t* top_left,
                        int32_t pitch_pixels, FrameRect rect, FrameChanges* changes) {
    const int32_t width = after.width;
    const int32_t* starts = cache.column_start.data();
    int32_t line_first = width;
    int32_t line_end = 0;
    int32_t group = next_changed_group(lines, 0, width);
    while (group < width) {
        const int32_t group_end = std::min(group + GROUP_PIXELS, width);
        // A span begins at its first pixel that differs. A group of other
        // indices with the same colours has none.
        int32_t first = group;
        while (first < group_end && !lines.differs(first)) ++first;
        if (first == group_end) {
            group = next_changed_group(lines, group_end, width);
            continue;
        }
        int32_t end = group_end;
        for (;;) {
            group = next_changed_group(lines, end, width);
            if (group == width || starts[group] - starts[end] >= SPAN_GAP_TARGET_PIXELS) break;
            end = std::min(group + GROUP_PIXELS, width);
        }
        while (!lines.differs(end - 1)) --end;  // and ends after its last; `first` differs
        write_span(after, line, first, end, top_left, pitch_pixels);
        line_first = std::min(line_first, first);
        line_end = end;
    }
    if (line_first < line_end) add_area(changes, rect, line, line_first, line_end);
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

FrameChanges frame_scale_changes(FrameSource before, FrameSource after, uint32_t* target,
                                 int32_t pitch_pixels, FrameRect rect) {
    FrameChanges changes{};
    if (nothing_to_scale(after, rect)) return changes;
    prepare(after, rect.width, rect.height);
    uint32_t* top_left = target + int64_t{rect.y} * pitch_pixels + rect.x;
    const int32_t width = after.width;
    uint8_t recoloured[FRAME_COLOURS] = {};
    bool any_recoloured = false;
    if (after.indices != nullptr) {
        for (int32_t i = 0; i < FRAME_COLOURS; ++i) {
            recoloured[i] = before.colours[i] != after.colours[i];
            any_recoloured = any_recoloured || recoloured[i] != 0;
        }
    }
    for (int32_t line = 0; line < after.height; ++line) {
        if (cache.line_start[line] == cache.line_start[line + 1]) continue;  // no target line shows it
        const int64_t row = int64_t{line} * width;
        if (after.indices != nullptr) {
            const IndexedLines lines{before.indices + row, after.indices + row, before.colours,
                                     after.colours,        recoloured,          any_recoloured};
            write_line_changes(lines, after, line, top_left, pitch_pixels, rect, &changes);
        } else {
            const PixelLines lines{before.pixels + row, after.pixels + row};
            write_line_changes(lines, after, line, top_left, pitch_pixels, rect, &changes);
        }
    }
    finish_stores();
    return changes;
}
