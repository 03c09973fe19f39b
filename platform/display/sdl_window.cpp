#include "platform/display/sdl_window.h"

#include <SDL.h>

#include "platform/display/keyboard.h"

namespace {

constexpr int32_t SOURCE_WIDTH = 320;
constexpr int32_t SOURCE_HEIGHT = 200;
// 320 x 200 fills a 4:3 screen, as on a CRT: the 4:3 frame is 320 x 240.
constexpr int32_t FRAME_WIDTH = 320;
constexpr int32_t FRAME_HEIGHT = 240;
constexpr int32_t WINDOWED_SCALE = 3;

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;

// The largest 4:3 area that fits the output, at a whole multiple of 320 x 240
// where one fits, so that every source column gets the same width.
SDL_Rect frame_rect(int output_width, int output_height) {
    SDL_Rect rect{0, 0, 0, 0};
    const int scale = SDL_min(output_width / FRAME_WIDTH, output_height / FRAME_HEIGHT);
    if (scale >= 1) {
        rect.w = FRAME_WIDTH * scale;
        rect.h = FRAME_HEIGHT * scale;
    } else if (output_width * FRAME_HEIGHT > output_height * FRAME_WIDTH) {
        rect.h = output_height;
        rect.w = output_height * FRAME_WIDTH / FRAME_HEIGHT;
    } else {
        rect.w = output_width;
        rect.h = output_width * FRAME_HEIGHT / FRAME_WIDTH;
    }
    rect.x = (output_width - rect.w) / 2;
    rect.y = (output_height - rect.h) / 2;
    return rect;
}

// Full screen is asked of the window manager; without one the request is
// not carried out, so the window is also given the whole display's place
// and size itself.
void cover_display() {
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &bounds) != 0) return;
    SDL_SetWindowPosition(window, bounds.x, bounds.y);
    SDL_SetWindowSize(window, bounds.w, bounds.h);
}

bool is_toggle_key(const SDL_KeyboardEvent& key) {
    return key.keysym.scancode == SDL_SCANCODE_F11 ||
           ((key.keysym.scancode == SDL_SCANCODE_RETURN || key.keysym.scancode == SDL_SCANCODE_KP_ENTER) &&
            (key.keysym.mod & KMOD_ALT) != 0);
}

}  // namespace

bool sdl_window_open(const char* title, bool fullscreen) {
    if (window != nullptr) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    SDL_Rect place{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, FRAME_WIDTH * WINDOWED_SCALE,
                   FRAME_HEIGHT * WINDOWED_SCALE};
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    if (fullscreen) {
        // Placed over the whole display as well, for the case without a
        // window manager to carry out the full-screen request.
        SDL_GetDisplayBounds(0, &place);
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    window = SDL_CreateWindow(title, place.x, place.y, place.w, place.h, flags);
    if (window != nullptr) {
        // Nearest-pixel sampling keeps the pixels crisp.
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        renderer = SDL_CreateRenderer(window, -1, 0);
    }
    if (renderer != nullptr) {
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, SOURCE_WIDTH,
                                    SOURCE_HEIGHT);
    }
    if (texture == nullptr) {
        sdl_window_close();
        return false;
    }
    SDL_ShowCursor(fullscreen ? SDL_DISABLE : SDL_ENABLE);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    return true;
}

void sdl_window_close() {
    if (texture != nullptr) SDL_DestroyTexture(texture);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void sdl_window_show(const uint32_t* pixels) {
    if (texture == nullptr) return;
    SDL_UpdateTexture(texture, nullptr, pixels, SOURCE_WIDTH * 4);
    int output_width = 0;
    int output_height = 0;
    SDL_GetRendererOutputSize(renderer, &output_width, &output_height);
    const SDL_Rect rect = frame_rect(output_width, output_height);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, &rect);
    SDL_RenderPresent(renderer);
}

void sdl_window_toggle_fullscreen() {
    if (window == nullptr) return;
    if (sdl_window_is_fullscreen()) {
        SDL_SetWindowFullscreen(window, 0);
        SDL_SetWindowSize(window, FRAME_WIDTH * WINDOWED_SCALE, FRAME_HEIGHT * WINDOWED_SCALE);
        SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        SDL_ShowCursor(SDL_ENABLE);
    } else {
        cover_display();
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        SDL_ShowCursor(SDL_DISABLE);
    }
}

bool sdl_window_is_fullscreen() {
    return window != nullptr && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

SdlWindowEvents sdl_window_pump() {
    SdlWindowEvents events{false, false};
    if (window == nullptr) return events;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
            case SDL_QUIT:
                events.quit_asked = true;
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) events.quit_asked = true;
                if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    events.needs_redraw = true;
                }
                break;
            case SDL_KEYDOWN:
                if (is_toggle_key(event.key)) {
                    if (event.key.repeat == 0) sdl_window_toggle_fullscreen();
                    events.needs_redraw = true;
                    break;
                }
                if (event.key.keysym.scancode == SDL_SCANCODE_ESCAPE) events.quit_asked = true;
                keyboard_push(keyboard_code_for(event.key.keysym.scancode, event.key.keysym.mod));
                break;
            default:
                break;
        }
    }
    return events;
}

uint8_t sdl_window_shift_flags() {
    const SDL_Keymod mod = SDL_GetModState();
    uint8_t flags = 0;
    if (mod & KMOD_RSHIFT) flags |= 0x01;
    if (mod & KMOD_LSHIFT) flags |= 0x02;
    if (mod & KMOD_CTRL) flags |= 0x04;
    if (mod & KMOD_ALT) flags |= 0x08;
    if (mod & KMOD_NUM) flags |= 0x20;
    if (mod & KMOD_CAPS) flags |= 0x40;
    return flags;
}
