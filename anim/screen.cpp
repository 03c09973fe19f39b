// SPDX-License-Identifier: MIT
#include "anim/screen.h"

#include "anim/fli_format.h"
#include "pcsvc/block_ops.h"
#include "pcsvc/pc_video.h"

namespace {

constexpr int32_t PIXEL_ALIGN = 16;
constexpr uint16_t COLOR_MAP_WORDS = FLI_COLOR_MAP_BYTES / 2;

constexpr int GREY_RAMP_ENTRIES = 32;
constexpr int WHEEL_COUNT = 15;
constexpr int WHEEL_ENTRIES = 14;
constexpr int WHEEL_STEP = 12;
constexpr int MAX_LEVEL = 63;

struct LevelRange {
    uint8_t low;
    uint8_t high;
};

constexpr LevelRange WHEEL_RANGES[WHEEL_COUNT] = {
    {51, 63}, {39, 63}, {27, 63}, {15, 63}, {3, 63},  {3, 51},  {3, 39},  {3, 27},
    {3, 15},  {15, 27}, {15, 39}, {15, 51}, {27, 51}, {39, 51}, {27, 39},
};

constexpr uint8_t GREY_LEVELS[] = {3, 15, 27, 39, 51, 63};

constexpr uint8_t LAST_COLORS[][3] = {
    {63, 22, 3}, {39, 7, 5}, {36, 36, 63}, {0, 0, 0}, {22, 22, 22}, {38, 38, 38}, {52, 52, 52}, {63, 0, 0},
};

// Entry `j` of a wheel: the wheel walks the edges of the colour cube between
// its lowest and highest level, one channel moving by 12 at a time, red ->
// yellow -> green -> cyan -> blue -> magenta -> red; its 14 entries are
// spread evenly over that walk.
constexpr void wheel_color(LevelRange range, int j, uint8_t* rgb) {
    int steps = (range.high - range.low) / WHEEL_STEP;
    int position = j * 6 * steps / WHEEL_ENTRIES;
    int sector = position / steps;
    auto up = static_cast<uint8_t>(range.low + WHEEL_STEP * (position % steps));
    auto down = static_cast<uint8_t>(range.high - WHEEL_STEP * (position % steps));
    const uint8_t lo = range.low, hi = range.high;
    const uint8_t by_sector[6][3] = {
        {hi, up, lo}, {down, hi, lo}, {lo, hi, up}, {lo, down, hi}, {up, lo, hi}, {hi, lo, down},
    };
    for (int c = 0; c < 3; ++c) rgb[c] = by_sector[sector][c];
}

struct DefaultPalette {
    uint8_t levels[FLI_COLOR_MAP_BYTES];
};

constexpr DefaultPalette make_default_palette() {
    DefaultPalette palette{};
    int entry = 0;
    auto set = [&](uint8_t r, uint8_t g, uint8_t b) {
        palette.levels[3 * entry] = r;
        palette.levels[3 * entry + 1] = g;
        palette.levels[3 * entry + 2] = b;
        ++entry;
    };
    for (int i = 0; i < GREY_RAMP_ENTRIES; ++i) {
        auto level = static_cast<uint8_t>((i * MAX_LEVEL * 2 + (GREY_RAMP_ENTRIES - 1)) /
                                          ((GREY_RAMP_ENTRIES - 1) * 2));
        set(level, level, level);
    }
    for (const LevelRange& range : WHEEL_RANGES) {
        for (int j = 0; j < WHEEL_ENTRIES; ++j) {
            uint8_t rgb[3] = {};
            wheel_color(range, j, rgb);
            set(rgb[0], rgb[1], rgb[2]);
        }
    }
    for (uint8_t level : GREY_LEVELS) set(level, level, level);
    for (const auto& color : LAST_COLORS) set(color[0], color[1], color[2]);
    return palette;
}

constexpr DefaultPalette DEFAULT_PALETTE = make_default_palette();

static_assert(GREY_RAMP_ENTRIES + WHEEL_COUNT * WHEEL_ENTRIES + 6 + 8 == 256);

}  // namespace

uint8_t display_color_map[FLI_COLOR_MAP_BYTES];

namespace {

// The default palette is computed at compile time; the array itself has to
// stay a plain array, so it is filled before main runs.
[[maybe_unused]] const bool default_palette_loaded = [] {
    copy_bytes(DEFAULT_PALETTE.levels, display_color_map, FLI_COLOR_MAP_BYTES);
    return true;
}();

}  // namespace

Screen display_screen = {
    0, 0, FLI_WIDTH, FLI_HEIGHT, FLI_WIDTH, vga_memory, display_color_map, FLI_PIXEL_BYTES, nullptr};

Screen* screen_alloc(int16_t aux0, int16_t aux1, int16_t width, int16_t height) {
    // The whole pixel area has to fit in one block together with the room
    // for aligning its start.
    int32_t pixel_count = int32_t{width} * int32_t{height};
    if (width < 0 || height < 0 || pixel_count + PIXEL_ALIGN > 0xFFFF) return nullptr;

    auto* screen = static_cast<Screen*>(far_alloc(sizeof(Screen)));
    if (screen == nullptr) return nullptr;
    clear_bytes(screen, sizeof(Screen));
    screen->aux0 = aux0;
    screen->aux1 = aux1;
    screen->width = width;
    screen->height = height;
    screen->bytes_per_row = width;
    screen->pixel_count = pixel_count;

    screen->pixel_block = far_alloc(static_cast<uint16_t>(pixel_count + PIXEL_ALIGN));
    if (screen->pixel_block == nullptr) {
        far_free(screen);
        return nullptr;
    }
    screen->color_map = static_cast<uint8_t*>(far_alloc(FLI_COLOR_MAP_BYTES));
    if (screen->color_map == nullptr) {
        screen_free(screen);
        return nullptr;
    }
    // First 16-byte boundary after the block's start: the start taken down to
    // a multiple of 16, plus 16.
    auto* block = static_cast<uint8_t*>(screen->pixel_block);
    uint32_t misalign = ptr_to_linear(block) % PIXEL_ALIGN;
    screen->pixels = block + (PIXEL_ALIGN - misalign);
    return screen;
}

Screen* screen_alloc_full() {
    return screen_alloc(0, 0, FLI_WIDTH, FLI_HEIGHT);
}

void screen_free(Screen* screen) {
    if (screen == nullptr) return;
    far_free(screen->color_map);
    far_free(screen->pixel_block);
    far_free(screen);
}

void screen_copy(const Screen* source, Screen* destination) {
    copy_words(source->pixels, destination->pixels, static_cast<uint16_t>(destination->pixel_count / 2));
    copy_words(source->color_map, destination->color_map, COLOR_MAP_WORDS);
}

void screen_clear(Screen* screen) {
    clear_words(screen->pixels, static_cast<uint16_t>(screen->pixel_count / 2));
}
