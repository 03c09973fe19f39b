// SPDX-License-Identifier: MIT
#include "tools/demo/demo_animation.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "anim/fli_format.h"
#include "animwrite/create.h"
#include "pcsvc/clock_units.h"
#include "pcsvc/file_services.h"

namespace {

// Draws a looping palette animation in 320 x 200 pixels and writes it to an animation file. Each
// frame depends on its index alone: demo_draw_frame fills the colour map, then paints rings, title
// and balls over one another, each from its own range of palette entries. Most quantities are
// worked out as fractions of a pass and go through whole cycles in it, which is what closes the
// loop. demo_write_animation draws into two screens by turns, so that each frame after the first
// is written together with the one before it.
constexpr double TAU = 2.0 * std::numbers::pi;

// Colour map layout: 0-127 the cycling rings, 128 the title's shadow, 129 the
// title, then 32 shades for each ball.
constexpr int RING_COLORS = 128;
// These ranges must not overlap, and must stay within a byte: three balls of 32 shades take
// entries 130 to 225.
constexpr int SHADOW_INDEX = 128;
constexpr int TITLE_INDEX = 129;
constexpr int BALL_SHADES = 32;
constexpr int FIRST_BALL_INDEX = 130;
// The rings move two colours a frame, so they turn once in a pass.
constexpr int RING_STEP_PER_FRAME = RING_COLORS / DEMO_FRAMES;

// Phases are fractions of a turn, so 0.25 starts a ball at the far end of its swing and 0.00 in
// the middle.
struct Ball {
    double red, green, blue;  // base colour, 0 to 1
    int x_cycles, y_cycles;   // whole turns per pass, so the loop closes
    double x_phase, y_phase;
};

constexpr Ball BALLS[] = {
    {1.0, 0.25, 0.2, 1, 2, 0.00, 0.25},
    {0.2, 0.9, 0.35, 2, 1, 0.30, 0.00},
    {0.3, 0.4, 1.0, 1, 3, 0.65, 0.50},
};
constexpr int BALL_RADIUS = 17;
// Mode 13h pixels are 1.2 times as tall as they are wide on a 4:3 screen, so
// shapes that should look round are drawn that much flatter.
constexpr double PIXEL_ASPECT = 1.2;

constexpr int GLYPH_COLUMNS = 5;
constexpr int GLYPH_ROWS = 7;
// "TRELK" in a 5 x 7 pixel font, one byte per row, leftmost pixel in bit 4.
constexpr uint8_t TITLE_GLYPHS[5][GLYPH_ROWS] = {
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}, {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11},
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}, {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F},
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11},
};
// Each font pixel becomes a 5 x 5 square, so a glyph is 25 pixels wide and the title 5 * 25 + 4 *
// 8 = 157, which leaves 81 pixels to its left.
constexpr int GLYPH_SCALE = 5;
constexpr int GLYPH_GAP = 8;
constexpr int TITLE_TOP = 12;
constexpr int SHADOW_OFFSET = 3;

// Colour map components run from 0 to 63, so 0.5 becomes 32. The clamp matters for the balls,
// whose highlights add white to the base colour and go as high as 1.7.
uint8_t level(double intensity) {
    return static_cast<uint8_t>(std::lround(std::clamp(intensity, 0.0, 1.0) * 63.0));
}

void set_color(uint8_t* color_map, int index, double red, double green, double blue) {
    color_map[3 * index] = level(red);
    color_map[3 * index + 1] = level(green);
    color_map[3 * index + 2] = level(blue);
}

// A fully saturated hue wheel, softened a little; `hue` runs from 0 to 1.
void set_hue(uint8_t* color_map, int index, double hue) {
    // The wheel has six sectors; in each, one component holds the high value, one the low, and the
    // third moves between them. A hue of 0.25 gives sector 1.5: case 1, halfway, so red 0.55,
    // green 0.95, blue 0.15.
    const double sector = hue * 6.0;
    const double within = sector - std::floor(sector);
    const double value = 0.95, low = 0.15;
    const double rising = low + (value - low) * within, falling = value - (value - low) * within;
    switch (static_cast<int>(sector) % 6) {
        case 0:
            set_color(color_map, index, value, rising, low);
            break;
        case 1:
            set_color(color_map, index, falling, value, low);
            break;
        case 2:
            set_color(color_map, index, low, value, rising);
            break;
        case 3:
            set_color(color_map, index, low, falling, value);
            break;
        case 4:
            set_color(color_map, index, rising, low, value);
            break;
        default:
            set_color(color_map, index, value, low, falling);
            break;
    }
}

void draw_palette(int32_t index, uint8_t* color_map) {
    std::fill(color_map, color_map + FLI_COLOR_MAP_BYTES, uint8_t{0});
    // Entry i takes the hue that entry i + shift has in frame 0. The last frame shifts by 126, and
    // the next would shift by 128, which is no shift at all.
    const int shift = static_cast<int>(index) * RING_STEP_PER_FRAME;
    for (int i = 0; i < RING_COLORS; ++i)
        set_hue(color_map, i, ((i + shift) % RING_COLORS) / double(RING_COLORS));
    set_color(color_map, SHADOW_INDEX, 0.0, 0.0, 0.0);
    // The title pulses twice a pass.
    const double pulse = 0.75 + 0.25 * std::sin(TAU * 2.0 * index / DEMO_FRAMES);
    // The pulse moves between 0.5 and 1.0: full brightness at frame 8, dimmest at frame 24. Less
    // blue gives the white a warm tint.
    set_color(color_map, TITLE_INDEX, pulse, pulse, pulse * 0.9);
    int entry = FIRST_BALL_INDEX;
    for (const Ball& ball : BALLS) {
        // Shade 0 is the highlight, the last the rim.
        for (int shade = 0; shade < BALL_SHADES; ++shade, ++entry) {
            // Light falls evenly from 1 to 1/32 while the white part falls with its square, so the
            // gloss fades sooner than the ball's own colour. Shade 16 has light 0.5 and white
            // 0.175.
            const double light = 1.0 - shade / double(BALL_SHADES);
            const double white = light * light * 0.7;
            set_color(color_map, entry, (ball.red * light + white), (ball.green * light + white),
                      (ball.blue * light + white));
        }
    }
}

// A spiral of ring colours around the centre; it stays put, the palette turns it.
void draw_rings(uint8_t* pixels, int16_t stride) {
    for (int y = 0; y < FLI_HEIGHT; ++y) {
        for (int x = 0; x < FLI_WIDTH; ++x) {
            const double dx = x - FLI_WIDTH / 2.0, dy = (y - FLI_HEIGHT / 2.0) * PIXEL_ASPECT;
            const double distance = std::sqrt(dx * dx + dy * dy);
            const double turn = (std::atan2(dy, dx) + std::numbers::pi) / TAU;
            // A full turn adds exactly RING_COLORS, so the jump of atan2 on the left side vanishes
            // in the remainder and the spiral shows no seam. Both terms are zero or more, which
            // keeps the remainder within 0 to 127; a corner reaches about 180 from distance alone.
            const int ring = static_cast<int>(distance * 0.9 + turn * RING_COLORS);
            pixels[y * stride + x] = static_cast<uint8_t>(ring % RING_COLORS);
        }
    }
}

void fill_cell(uint8_t* pixels, int16_t stride, int left, int top, uint8_t color) {
    for (int y = top; y < top + GLYPH_SCALE; ++y)
        for (int x = left; x < left + GLYPH_SCALE; ++x)
            if (x >= 0 && x < FLI_WIDTH && y >= 0 && y < FLI_HEIGHT) pixels[y * stride + x] = color;
}

void draw_title(uint8_t* pixels, int16_t stride) {
    constexpr int glyph_width = GLYPH_COLUMNS * GLYPH_SCALE;
    constexpr int width = 5 * glyph_width + 4 * GLYPH_GAP;
    constexpr int left = (FLI_WIDTH - width) / 2;
    // The shadow goes first, so that the title drawn at offset 0 covers it where the two overlap.
    for (int offset : {SHADOW_OFFSET, 0}) {
        const uint8_t color = offset != 0 ? SHADOW_INDEX : TITLE_INDEX;
        for (int glyph = 0; glyph < 5; ++glyph) {
            const int glyph_left = left + glyph * (glyph_width + GLYPH_GAP) + offset;
            for (int row = 0; row < GLYPH_ROWS; ++row)
                for (int column = 0; column < GLYPH_COLUMNS; ++column)
                    if (TITLE_GLYPHS[glyph][row] & (0x10 >> column))
                        fill_cell(pixels, stride, glyph_left + column * GLYPH_SCALE,
                                  TITLE_TOP + offset + row * GLYPH_SCALE, color);
        }
    }
}

void draw_ball(uint8_t* pixels, int16_t stride, const Ball& ball, int first_shade, int32_t index) {
    // The position within the pass, from 0 up to but not including 1. Whole cycle counts make t =
    // 1 the same place as t = 0.
    const double t = index / double(DEMO_FRAMES);
    const double cx = FLI_WIDTH / 2.0 + 125.0 * std::sin(TAU * (ball.x_cycles * t + ball.x_phase));
    const double cy = 115.0 + 62.0 * std::sin(TAU * (ball.y_cycles * t + ball.y_phase));
    // The highlight sits up and to the left of the centre.
    const double hx = cx - BALL_RADIUS * 0.35, hy = cy - BALL_RADIUS * 0.35 / PIXEL_ASPECT;
    // The ball is flatter in pixel rows than it is wide: 17 / 1.2 gives 14, and one more row
    // covers the fraction cut off. The circle test below decides which pixels of this box are
    // painted.
    const int rows = static_cast<int>(BALL_RADIUS / PIXEL_ASPECT) + 1;
    for (int y = static_cast<int>(cy) - rows; y <= static_cast<int>(cy) + rows; ++y) {
        for (int x = static_cast<int>(cx) - BALL_RADIUS - 1; x <= static_cast<int>(cx) + BALL_RADIUS + 1;
             ++x) {
            if (x < 0 || x >= FLI_WIDTH || y < 0 || y >= FLI_HEIGHT) continue;
            const double dx = x + 0.5 - cx, dy = (y + 0.5 - cy) * PIXEL_ASPECT;
            if (dx * dx + dy * dy > BALL_RADIUS * BALL_RADIUS) continue;
            const double from_light =
                std::hypot(x + 0.5 - hx, (y + 0.5 - hy) * PIXEL_ASPECT) / (BALL_RADIUS * 1.35);
            // The rim opposite the highlight lies about 1.11 units away, which would give shade 35
            // and run into the next ball's colours; the minimum holds it at 31. The ball's centre
            // gets shade 11.
            const int shade = std::min(BALL_SHADES - 1, static_cast<int>(from_light * BALL_SHADES));
            pixels[y * stride + x] = static_cast<uint8_t>(first_shade + shade);
        }
    }
}

}  // namespace

double demo_pass_seconds() {
    return DEMO_FRAMES * DEMO_SPEED * CLOCK_UNITS_PER_SPEED * CYCLES_PER_CLOCK_UNIT /
           static_cast<double>(TIMER_HZ);
}

// The rings must come first, as they overwrite the whole picture; this also means that nothing of
// the screen's earlier content shows through. Balls come last and pass in front of the title.
void demo_draw_frame(int32_t index, Screen* screen) {
    draw_palette(index, screen->color_map);
    draw_rings(screen->pixels, screen->bytes_per_row);
    draw_title(screen->pixels, screen->bytes_per_row);
    // Steps through 130, 162 and 194, in the same ball order as draw_palette laid out the shades.
    int first_shade = FIRST_BALL_INDEX;
    for (const Ball& ball : BALLS) {
        draw_ball(screen->pixels, screen->bytes_per_row, ball, first_shade, index);
        first_shade += BALL_SHADES;
    }
}

ErrCode demo_write_animation(FileHandle handle) {
    FliHeader header;
    const ErrCode begun = anim_begin(handle, &header, DEMO_SPEED);
    if (begun != ERR_OK) return begun;
    Screen* current = screen_alloc_full();
    Screen* previous = screen_alloc_full();
    Screen* spare = screen_alloc_full();
    ErrCode result = current && previous && spare ? ERR_OK : ERR_NO_MEMORY;
    for (int32_t index = 0; index < DEMO_FRAMES && result == ERR_OK; ++index) {
        demo_draw_frame(index, current);
        // Frame 0 has no predecessor and passes null. The swap then makes the frame just written
        // the previous one, and the older buffer is drawn over next.
        result = anim_write_next(handle, &header, current, index == 0 ? nullptr : previous);
        std::swap(current, previous);
    }
    // After the last swap, previous holds the final frame; finishing is skipped once anything has
    // failed.
    if (result == ERR_OK) result = anim_finish(handle, &header, previous, spare);
    // Reached on success and on failure alike, also when only some of the screens could be
    // allocated.
    for (Screen* screen : {current, previous, spare})
        if (screen) screen_free(screen);
    return result;
}
