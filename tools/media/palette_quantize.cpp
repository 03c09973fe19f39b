// SPDX-License-Identifier: MIT
#include "tools/media/palette_quantize.h"

#include <dlfcn.h>
#include <libimagequant.h>

#include <algorithm>

namespace {

constexpr int LEVEL_BITS_DROPPED = 2;  // 8-bit input, 6-bit DAC levels
// libimagequant's time grows with the colours it is given. Beyond this many
// (as many as 6-bit levels have), 8-bit colours are handed over as the
// means of the 6-bit cells they fall in, so the palette keeps 8-bit levels
// while its cost stays that of a 6-bit palette.
constexpr size_t MOST_HISTOGRAM_COLORS = size_t{1} << 18;
constexpr int ANIMATION_CELL_BITS = 6;
// How many pixels ahead a colour's place in the table is asked for.
constexpr size_t PREFETCH_AHEAD = 16;
// One picture's colours go as the means of 5-bit cells once they fill more
// cells than this: then each of the 256 entries stands for several cells,
// and telling libimagequant what lies inside a cell changes little.
constexpr int PICTURE_CELL_BITS = 5;
constexpr size_t PICTURE_CELLS_FOR_MEANS = 4 * 256;

// Dithering passes on 7/8 of each pixel's error. Passing on all of it lets
// error pile up where the palette has no colour near the picture's: it then
// comes out as arcs of isolated bright specks, and the noise costs more than
// it gains against the source. 7/8 keeps the mean colour of areas, even
// with a coarse palette, and gradients free of bands.
constexpr int32_t DITHER_PASSED_EIGHTHS = 7;

// libimagequant runs its loops on OpenMP threads, which spin on every core
// while they wait for the next loop: about three times the CPU for the same
// wall time. For a 256-colour palette one thread is as fast, so this thread
// asks for one. The runtime is found by name because it came with
// libimagequant, whichever compiler built us.
void quantize_on_this_thread_only() {
    using SetThreads = void (*)(int);
    if (auto set_threads = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"))) {
        set_threads(1);
    }
}

}  // namespace

AnimationQuantizer::AnimationQuantizer(PaletteLevels levels, QuantizeScope scope)
    : levels_(levels), scope_(scope), attr_(nullptr), histogram_(nullptr), colors_(3 * key_bits()) {
    quantize_on_this_thread_only();
    attr_ = liq_attr_create();
    if (attr_ != nullptr) {
        liq_set_max_colors(attr_, 256);
        // Palette levels that a 6-bit DAC can show: each entry comes out as
        // the expansion of a 6-bit level, so its 6 bits are exact.
        if (levels_ == PaletteLevels::SIX_BIT) liq_set_min_posterization(attr_, LEVEL_BITS_DROPPED);
        histogram_ = liq_histogram_create(attr_);
    }
}

AnimationQuantizer::~AnimationQuantizer() {
    if (histogram_ != nullptr) liq_histogram_destroy(histogram_);
    if (attr_ != nullptr) liq_attr_destroy(attr_);
}

bool AnimationQuantizer::add_frame(const Picture& frame, std::string* error) {
    if (histogram_ == nullptr) {
        *error = "cannot start colour quantization (out of memory)";
        return false;
    }
    // Counted as they will be shown, so colours that the display cannot tell
    // apart share one count. Counts stop at the most libimagequant takes.
    // A run of one colour is counted at once.
    const size_t pixel_count = static_cast<size_t>(frame.width) * frame.height;
    for (size_t i = 0; i < pixel_count;) {
        if (i + PREFETCH_AHEAD < pixel_count) prefetch_pixel(frame, i + PREFETCH_AHEAD);
        const uint8_t* c = &frame.rgb[3 * i];
        const size_t key = color_key(c[0], c[1], c[2]);
        uint32_t run = 1;
        for (++i; i < pixel_count && run < UINT32_MAX; ++i, ++run) {
            const uint8_t* next = &frame.rgb[3 * i];
            if (next[0] != c[0] || next[1] != c[1] || next[2] != c[2]) break;
        }
        colors_.count(static_cast<uint32_t>(key), run);
    }
    return true;
}

bool AnimationQuantizer::make_palette(std::string* error) {
    if (histogram_ == nullptr) {
        *error = "cannot start colour quantization (out of memory)";
        return false;
    }
    const bool six_bit = levels_ == PaletteLevels::SIX_BIT;
    const std::vector<liq_histogram_entry> entries = histogram();
    liq_error made =
        liq_histogram_add_colors(histogram_, attr_, entries.data(), static_cast<int>(entries.size()), 0);
    liq_result* result = nullptr;
    if (made == LIQ_OK) made = liq_histogram_quantize(histogram_, attr_, &result);
    if (made != LIQ_OK || result == nullptr) {
        *error = "cannot quantize colours (error " + std::to_string(made) + ")";
        return false;
    }
    const liq_palette* found = liq_get_palette(result);
    palette_.fill(0);
    palette_size_ = static_cast<int>(std::min(found->count, 256u));
    for (int i = 0; i < palette_size_; ++i) {
        const liq_color& c = found->entries[i];
        palette_[3 * i] = six_bit ? level_reduce_6bit(c.r) : c.r;
        palette_[3 * i + 1] = six_bit ? level_reduce_6bit(c.g) : c.g;
        palette_[3 * i + 2] = six_bit ? level_reduce_6bit(c.b) : c.b;
    }
    liq_result_destroy(result);
    for (size_t i = 0; i < 768; ++i) shown_[i] = six_bit ? dac_level_8bit(palette_[i]) : palette_[i];
    const int entries_searched = std::max(palette_size_, 1);
    for (int i = 0; i < entries_searched; ++i) by_red_[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    std::stable_sort(by_red_.begin(), by_red_.begin() + entries_searched,
                     [this](uint8_t a, uint8_t b) { return shown_[3 * a] < shown_[3 * b]; });
    for (int i = 0; i < entries_searched; ++i) red_of_[static_cast<size_t>(i)] = shown_[3 * by_red_[i]];
    colors_.forget_nearest();
    target_cache_.clear();
    return true;
}

std::vector<liq_histogram_entry> AnimationQuantizer::histogram() const {
    if (levels_ == PaletteLevels::SIX_BIT) return histogram_colors();
    if (scope_ == QuantizeScope::ANIMATION) {
        return colors_.distinct() <= MOST_HISTOGRAM_COLORS ? histogram_colors()
                                                           : histogram_cell_means(ANIMATION_CELL_BITS);
    }
    if (colors_.distinct() <= PICTURE_CELLS_FOR_MEANS) return histogram_colors();
    std::vector<liq_histogram_entry> cells = histogram_cell_means(PICTURE_CELL_BITS);
    return cells.size() > PICTURE_CELLS_FOR_MEANS ? cells : histogram_colors();
}

std::vector<liq_histogram_entry> AnimationQuantizer::histogram_colors() const {
    std::vector<liq_histogram_entry> entries;
    const bool six_bit = levels_ == PaletteLevels::SIX_BIT;
    const int bits = key_bits();
    const size_t mask = (size_t{1} << bits) - 1;
    const auto shown_level = [six_bit](size_t level) {
        return six_bit ? dac_level_8bit(static_cast<uint8_t>(level)) : static_cast<uint8_t>(level);
    };
    entries.reserve(colors_.distinct());
    colors_.for_each_counted([&](size_t key, uint32_t count) {
        const liq_color shown{shown_level(key >> (2 * bits)), shown_level((key >> bits) & mask),
                              shown_level(key & mask), 255};
        entries.push_back({shown, count});
    });
    return entries;
}

std::vector<liq_histogram_entry> AnimationQuantizer::histogram_cell_means(int cell_bits) const {
    struct Cell {
        uint64_t count = 0;
        uint64_t sums[3] = {0, 0, 0};
    };
    const int dropped = 8 - cell_bits;
    std::vector<Cell> cells(size_t{1} << (3 * cell_bits));
    colors_.for_each_counted([&](size_t key, uint64_t count) {
        const size_t levels[3] = {key >> 16, (key >> 8) & 255, key & 255};
        Cell& cell = cells[(levels[0] >> dropped) << (2 * cell_bits) | (levels[1] >> dropped) << cell_bits |
                           levels[2] >> dropped];
        cell.count += count;
        for (int c = 0; c < 3; ++c) cell.sums[c] += count * levels[c];
    });
    std::vector<liq_histogram_entry> entries;
    for (const Cell& cell : cells) {
        if (cell.count == 0) continue;
        const auto mean = [&](int c) {
            return static_cast<uint8_t>((2 * cell.sums[c] + cell.count) / (2 * cell.count));
        };
        entries.push_back({{mean(0), mean(1), mean(2), 255},
                           static_cast<unsigned>(std::min<uint64_t>(cell.count, UINT32_MAX))});
    }
    return entries;
}

void AnimationQuantizer::prefetch_pixel(const Picture& frame, size_t i) const {
    const uint8_t* c = &frame.rgb[3 * i];
    colors_.prefetch(static_cast<uint32_t>(color_key(c[0], c[1], c[2])));
}

size_t AnimationQuantizer::color_key(uint8_t red, uint8_t green, uint8_t blue) const {
    const int bits = key_bits(), dropped = 8 - bits;
    return (size_t{uint8_t(red >> dropped)} << (2 * bits)) | (size_t{uint8_t(green >> dropped)} << bits) |
           uint8_t(blue >> dropped);
}

uint8_t AnimationQuantizer::search(int32_t red, int32_t green, int32_t blue) const {
    // Outward from the colour's red in both directions, each way until the
    // red difference alone is more than the best distance.
    const int entries = std::max(palette_size_, 1);
    const auto start =
        static_cast<int>(std::lower_bound(red_of_.begin(), red_of_.begin() + entries, red) - red_of_.begin());
    int32_t best = 0, best_distance = INT32_MAX;
    const auto consider = [&](int at) {
        const int32_t dr = red - red_of_[static_cast<size_t>(at)];
        if (dr * dr > best_distance) return false;
        const int i = by_red_[static_cast<size_t>(at)];
        const int32_t dg = green - shown_[3 * i + 1], db = blue - shown_[3 * i + 2];
        const int32_t distance = dr * dr + dg * dg + db * db;
        if (distance < best_distance || (distance == best_distance && i < best))
            best = i, best_distance = distance;
        return true;
    };
    for (int at = start; at < entries && consider(at); ++at) {
    }
    for (int at = start - 1; at >= 0 && consider(at); --at) {
    }
    return static_cast<uint8_t>(best);
}

uint8_t AnimationQuantizer::nearest(int32_t red, int32_t green, int32_t blue) {
    const auto shown = [this](int32_t value) {
        const auto level = static_cast<uint8_t>(std::clamp(value, 0, 255));
        return levels_ == PaletteLevels::SIX_BIT ? level_as_shown(level) : level;
    };
    const uint8_t r = shown(red), g = shown(green), b = shown(blue);
    int16_t& cached = colors_.nearest(static_cast<uint32_t>(color_key(r, g, b)));
    if (cached < 0) cached = search(r, g, b);
    return static_cast<uint8_t>(cached);
}

uint8_t AnimationQuantizer::nearest_to_target(int32_t red, int32_t green, int32_t blue) {
    // The middle of a cell of two 8-bit levels in each channel.
    const int32_t r = std::clamp(red, 0, 255) | 1, g = std::clamp(green, 0, 255) | 1,
                  b = std::clamp(blue, 0, 255) | 1;
    if (target_cache_.empty()) target_cache_.assign(size_t{1} << 21, -1);
    int16_t& cached = target_cache_[(size_t(r >> 1) << 14) | (size_t(g >> 1) << 7) | size_t(b >> 1)];
    if (cached < 0) cached = search(r, g, b);
    return static_cast<uint8_t>(cached);
}

void AnimationQuantizer::remap(const Picture& frame, bool dither, uint8_t* indices) {
    const int32_t width = frame.width;
    const size_t pixel_count = static_cast<size_t>(width) * frame.height;
    if (!dither) {
        for (size_t i = 0; i < pixel_count; ++i) {
            if (i + PREFETCH_AHEAD < pixel_count) prefetch_pixel(frame, i + PREFETCH_AHEAD);
            const uint8_t* c = &frame.rgb[3 * i];
            // A run of one colour needs one look-up.
            if (i > 0 && c[0] == c[-3] && c[1] == c[-2] && c[2] == c[-1]) {
                indices[i] = indices[i - 1];
                continue;
            }
            indices[i] = nearest(c[0], c[1], c[2]);
        }
        return;
    }
    // Error carried to this row and the next, in sixteenths (7, 3, 5 and 1),
    // with one guard pixel at each end.
    std::vector<int32_t> here(static_cast<size_t>(width + 2) * 3, 0), below(here.size(), 0);
    for (int32_t y = 0; y < frame.height; ++y) {
        std::fill(below.begin(), below.end(), 0);
        for (int32_t x = 0; x < width; ++x) {
            const size_t at = static_cast<size_t>(y) * width + x;
            int32_t wanted[3];
            for (int c = 0; c < 3; ++c) {
                const int32_t carried = here[3 * (x + 1) + c] * DITHER_PASSED_EIGHTHS / (16 * 8);
                wanted[c] = std::clamp(frame.rgb[3 * at + c] + carried, 0, 255);
            }
            const uint8_t entry = nearest_to_target(wanted[0], wanted[1], wanted[2]);
            indices[at] = entry;
            for (int c = 0; c < 3; ++c) {
                const int32_t error = wanted[c] - shown_[3 * entry + c];
                here[3 * (x + 2) + c] += error * 7;
                below[3 * x + c] += error * 3;
                below[3 * (x + 1) + c] += error * 5;
                below[3 * (x + 2) + c] += error;
            }
        }
        here.swap(below);
    }
}
