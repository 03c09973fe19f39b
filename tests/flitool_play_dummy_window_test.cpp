// SPDX-License-Identifier: MIT
// flitool play's window on SDL's dummy video driver, which keeps a window's
// memory as a surface like a real window system: a run of pictures drawn
// one after another, each only where it changed, leaves the window as a
// window given that picture alone shows it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "anim/flic_reader.h"
#include "tools/play/play_window.h"

namespace {

constexpr int32_t WIDTH = 90, HEIGHT = 50;

class PlayWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        play_window_set_hints();
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        info_.variant = FLIC_VARIANT_FLC;
        info_.width = WIDTH;
        info_.height = HEIGHT;
        info_.frames = 1;
        info_.pixel_format = FLIC_PIXELS_INDEXED;
        ASSERT_EQ(flic_picture_alloc(&info_, &picture_), ERR_OK);
    }
    void TearDown() override {
        flic_picture_free(picture_);
        SDL_Quit();
    }

    // Opens `window` titled `title`, three times the picture's size.
    void open(PlayWindow& window, const std::string& title) {
        std::string error;
        ASSERT_TRUE(window.open({title, {WIDTH, HEIGHT}, false, 3}, info_, &error)) << error;
    }

    FlicInfo info_{};
    FlicPicture* picture_ = nullptr;
};

// What the window titled `title` holds, as 32-bit pixels.
std::vector<uint32_t> window_memory(const std::string& title) {
    for (Uint32 id = 0; id < 16; ++id) {
        SDL_Window* window = SDL_GetWindowFromID(id);
        if (window == nullptr || title != SDL_GetWindowTitle(window)) continue;
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (surface == nullptr || surface->format->BytesPerPixel != 4) return {};
        std::vector<uint32_t> pixels;
        for (int y = 0; y < surface->h; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) +
                                                                y * surface->pitch);
            for (int x = 0; x < surface->w; ++x) pixels.push_back(row[x] & 0x00FFFFFF);
        }
        return pixels;
    }
    return {};
}

TEST_F(PlayWindowTest, ChangedPicturesLeaveTheWindowAsAWholeDrawingDoes) {
    uint8_t* pixels = picture_->canvas.pixels;
    uint8_t* map = picture_->color_map;
    for (int32_t i = 0; i < WIDTH * HEIGHT; ++i) pixels[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
    for (int32_t i = 0; i < FLI_COLOR_MAP_BYTES; ++i) map[i] = static_cast<uint8_t>(i * 37);

    struct Step {
        const char* name;
        void (*change)(uint8_t* pixels, uint8_t* map);
    };
    const Step steps[] = {
        {"the first picture", [](uint8_t*, uint8_t*) {}},
        {"a few pixels",
         [](uint8_t* p, uint8_t*) {
             p[0] ^= 1;
             p[WIDTH * HEIGHT / 2 + 7] ^= 3;
             p[WIDTH * HEIGHT - 1] ^= 5;
         }},
        {"one colour", [](uint8_t* p, uint8_t* m) { m[3 * p[WIDTH + 10] + 1] ^= 0x80; }},
        {"nothing", [](uint8_t*, uint8_t*) {}},
        {"a block and another colour",
         [](uint8_t* p, uint8_t* m) {
             for (int32_t y = 10; y < 30; ++y)
                 for (int32_t x = 20; x < 61; ++x) p[y * WIDTH + x] = static_cast<uint8_t>(x + y);
             m[3 * 200] ^= 0xFF;
         }},
        {"everything",
         [](uint8_t* p, uint8_t*) {
             for (int32_t i = 0; i < WIDTH * HEIGHT; ++i) p[i] = static_cast<uint8_t>(p[i] + 1);
         }},
    };
    PlayWindow played;
    open(played, "played");
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(pixels, map);
        played.present(*picture_, FLIC_VARIANT_FLC);
        PlayWindow fresh;
        open(fresh, "fresh");
        fresh.present(*picture_, FLIC_VARIANT_FLC);
        const std::vector<uint32_t> expected = window_memory("fresh");
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(window_memory("played") == expected);
    }
    // Drawn again whole, as after an exposure, it is the same picture.
    played.redraw();
    PlayWindow fresh;
    open(fresh, "fresh");
    fresh.present(*picture_, FLIC_VARIANT_FLC);
    EXPECT_TRUE(window_memory("played") == window_memory("fresh"));
}

}  // namespace
