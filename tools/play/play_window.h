// The player's own SDL window: the picture drawn crisp (nearest neighbour)
// in its shown shape, as large as the window allows, on black.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "anim/flic_reader.h"
#include "tools/play/play_view.h"

struct PlayWindowSettings {
    std::string title;
    ViewSize shown;  // the picture's shape at scale 1
    bool full_screen;
    int32_t scale;  // window size as a multiple of `shown`; 0 picks one
};

// Before SDL's video starts: how the window is drawn.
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
    void present_rgb(const FlicCanvas& canvas, FlicVariant variant);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    ViewSize shown_{};
    ViewSize picture_{};
    ViewSize windowed_{};            // the window's size out of full screen
    std::vector<uint8_t> line_rgb_;  // one line of a deep-colour picture
};
