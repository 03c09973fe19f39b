// SPDX-License-Identifier: MIT
// The player's own SDL window: the picture drawn crisp (nearest neighbour)
// in its shown shape, as large as the window allows, on black.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "anim/flic_reader.h"
#include "platform/display/frame_scale.h"
#include "tools/play/play_view.h"

struct PlayWindowSettings {
    std::string title;
    ViewSize shown;  // the picture's shape at scale 1
    bool full_screen;
    int32_t scale;  // window size as a multiple of `shown`; 0 picks one
};

// Before SDL's video starts: how the window is drawn, and what X need not
// read for it.
void play_window_set_hints();

class PlayWindow {
public:
    PlayWindow() = default;
    ~PlayWindow();
    PlayWindow(const PlayWindow&) = delete;
    PlayWindow& operator=(const PlayWindow&) = delete;

    // False with SDL's reason.
    bool open(const PlayWindowSettings& settings, const FlicInfo& info, std::string* error);
    // Draws the picture with its colour map and shows it.
    void present(const FlicPicture& picture, FlicVariant variant);
    // Shows the last picture again (after the window changed size).
    void redraw();
    void toggle_full_screen();

private:
    // Draws `picture` into the window. `before`, when not null, is what the
    // window was last given: only what differs from it is drawn again, where
    // the window still holds it.
    void draw(FrameSource picture, const FrameSource* before);
    void draw_on_surface(FrameSource picture, const FrameSource* before);
    void draw_through_renderer();
    void present_rgb(const FlicCanvas& canvas, FlicVariant variant);
    // The picture last given, as drawn.
    FrameSource shown_source() const;

    SDL_Window* window_ = nullptr;
    // Window systems without a surface of their own for the window get the
    // picture through a renderer and a texture of the picture's size.
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    ViewSize shown_{};
    ViewSize picture_{};
    ViewSize windowed_{};  // the window's size out of full screen
    // The picture shown: its colour indices and colours, or for deep-colour
    // pictures only its pixels. The pixels, as 0xAARRGGBB, are kept for
    // indexed pictures too when a renderer's texture is filled from them.
    bool shown_any_ = false;
    bool deep_colour_ = false;
    std::vector<uint8_t> shown_indices_;
    uint32_t shown_colours_[FRAME_COLOURS]{};
    std::vector<uint32_t> pixels_;
    // What the surface holds: which surface, and where the picture is on it.
    SDL_Surface* drawn_surface_ = nullptr;
    ViewRect drawn_rect_{};
    std::vector<uint32_t> converted_;  // for surfaces that are not 32-bit XRGB
    std::vector<uint8_t> line_rgb_;    // one line of a deep-colour picture
};
