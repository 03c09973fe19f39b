// SPDX-License-Identifier: MIT
#include "platform/display/sdl_window.h"

#include <SDL.h>

#include <vector>

#include "platform/display/keyboard.h"
#include "platform/display/sdl_keys.h"
#include "platform/display/sdl_video_driver.h"

namespace {

// The window's size when it is not full-screen: 320 x 200 at 4:3, three times.
constexpr int32_t WINDOWED_WIDTH = 960;
constexpr int32_t WINDOWED_HEIGHT = 720;
constexpr int32_t PICTURE_WIDTH = 320;
constexpr int32_t PICTURE_HEIGHT = 200;

struct SdlWindowState {
    bool hints_set = false;
    bool video_held = false;  // brought up by sdl_window_start_host
    SDL_Window* window = nullptr;
    // Pictures are scaled by us and written into the window's surface; the
    // surface is re-fetched each time, as a resize replaces it.
    SDL_Surface* last_surface = nullptr;
    FrameRect last_place{};
    bool whole_surface_due = true;
    // Whether the surface holds the last picture given, scaled at last_place.
    bool surface_current = false;
    std::vector<uint32_t> scaled;  // for surfaces that are not 32-bit XRGB
    // Video systems without a surface of their own (Wayland) get the picture
    // through a renderer and a texture of 320 x 200 instead, from these pixels.
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::vector<uint32_t> texture_pixels;
    // SDL's dummy driver throws pictures away unless it is asked to save them
    // as files, so there is nothing to draw for it then.
    bool drawing = true;
    bool has_events = false;
};
SdlWindowState sdl;

bool is_xrgb(const SDL_Surface* surface) {
    const SDL_PixelFormat* format = surface->format;
    return format->BytesPerPixel == 4 && format->Rmask == 0x00FF0000 && format->Gmask == 0x0000FF00 &&
           format->Bmask == 0x000000FF;
}

// Full screen is asked of the window manager; without one the request is
// not carried out, so the window is also given the whole display's place
// and size itself.
void cover_display() {
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(sdl.window), &bounds) != 0) return;
    SDL_SetWindowPosition(sdl.window, bounds.x, bounds.y);
    SDL_SetWindowSize(sdl.window, bounds.w, bounds.h);
}

bool is_toggle_key(const SDL_KeyboardEvent& key) {
    return key.keysym.scancode == SDL_SCANCODE_F11 ||
           ((key.keysym.scancode == SDL_SCANCODE_RETURN || key.keysym.scancode == SDL_SCANCODE_KP_ENTER) &&
            (key.keysym.mod & KMOD_ALT) != 0);
}

bool open_renderer() {
    sdl.renderer = SDL_CreateRenderer(sdl.window, -1, 0);
    if (sdl.renderer == nullptr) return false;
    sdl.texture = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                    PICTURE_WIDTH, PICTURE_HEIGHT);
    return sdl.texture != nullptr;
}

// The picture scaled into a surface of another pixel format: scaled as
// 32-bit XRGB beside it, then converted into place.
void convert_onto_surface(SDL_Surface* surface, FrameSource picture, FrameRect place) {
    sdl.scaled.resize(static_cast<size_t>(place.width) * static_cast<size_t>(place.height));
    frame_scale(picture, sdl.scaled.data(), place.width, FrameRect{0, 0, place.width, place.height});
    auto* corner = static_cast<uint8_t*>(surface->pixels) + place.y * surface->pitch +
                   place.x * surface->format->BytesPerPixel;
    SDL_ConvertPixels(place.width, place.height, SDL_PIXELFORMAT_RGB888, sdl.scaled.data(), place.width * 4,
                      surface->format->format, corner, surface->pitch);
}

void show_on_surface(SDL_Surface* surface, FrameSource picture, const FrameSource* before) {
    const FrameRect place = frame_rect(surface->w, surface->h);
    if (surface != sdl.last_surface) {
        // A new surface: the bars around the picture are black.
        SDL_FillRect(surface, nullptr, 0);
        sdl.last_surface = surface;
        sdl.whole_surface_due = true;
    }
    const bool in_place = sdl.surface_current && place.x == sdl.last_place.x && place.y == sdl.last_place.y &&
                          place.width == sdl.last_place.width && place.height == sdl.last_place.height;
    const bool changes_only = before != nullptr && in_place && !sdl.whole_surface_due && is_xrgb(surface);
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    auto* surface_pixels = static_cast<uint32_t*>(surface->pixels);
    FrameChanges changes{};
    if (changes_only) {
        changes = frame_scale_changes(*before, picture, surface_pixels, surface->pitch / 4, place);
    } else if (is_xrgb(surface)) {
        frame_scale(picture, surface_pixels, surface->pitch / 4, place);
    } else {
        convert_onto_surface(surface, picture, place);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    sdl.last_place = place;
    sdl.surface_current = true;
    if (sdl.whole_surface_due) {
        SDL_UpdateWindowSurface(sdl.window);
        sdl.whole_surface_due = false;
        return;
    }
    // Only what was written goes to the window system.
    SDL_Rect areas[FRAME_CHANGED_AREAS_MAX];
    int32_t count = 0;
    if (changes_only) {
        for (; count < changes.count; ++count) {
            const FrameRect& a = changes.areas[count];
            areas[count] = SDL_Rect{a.x, a.y, a.width, a.height};
        }
    } else {
        areas[count++] = SDL_Rect{place.x, place.y, place.width, place.height};
    }
    if (count > 0) SDL_UpdateWindowSurfaceRects(sdl.window, areas, count);
}

void show_through_renderer(FrameSource picture) {
    int32_t width = 0;
    int32_t height = 0;
    if (SDL_GetRendererOutputSize(sdl.renderer, &width, &height) != 0) return;
    const FrameRect place = frame_rect(width, height);
    const SDL_Rect target{place.x, place.y, place.width, place.height};
    sdl.texture_pixels.resize(static_cast<size_t>(PICTURE_WIDTH) * PICTURE_HEIGHT);
    frame_scale(picture, sdl.texture_pixels.data(), PICTURE_WIDTH,
                FrameRect{0, 0, PICTURE_WIDTH, PICTURE_HEIGHT});
    SDL_UpdateTexture(sdl.texture, nullptr, sdl.texture_pixels.data(), PICTURE_WIDTH * 4);
    SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
    SDL_RenderClear(sdl.renderer);
    SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, &target);
    SDL_RenderPresent(sdl.renderer);
}

void set_hints() {
    if (sdl.hints_set) return;
    sdl.hints_set = true;
    // The window's own surface, not SDL's GL-backed stand-in for it: without
    // a graphics card that costs far more. SDL's variable for this choice
    // still wins when it is set.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The renderer used where there is no surface scales without blending.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
}

}  // namespace

void sdl_window_start_host() {
    set_hints();
    // Taken again, so that a changed choice of video driver counts.
    if (sdl.video_held) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    sdl.video_held = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

void sdl_window_stop_host() {
    if (sdl.video_held) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    sdl.video_held = false;
}

bool sdl_window_open(const char* title, bool fullscreen) {
    if (sdl.window != nullptr) return true;
    set_hints();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    if (!sdl_video_driver_shows_windows()) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    SDL_Rect place{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, WINDOWED_WIDTH, WINDOWED_HEIGHT};
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    if (fullscreen) {
        // Placed over the whole display as well, for the case without a
        // window manager to carry out the full-screen request.
        SDL_GetDisplayBounds(0, &place);
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    sdl.window = SDL_CreateWindow(title, place.x, place.y, place.w, place.h, flags);
    if (sdl.window == nullptr || (SDL_GetWindowSurface(sdl.window) == nullptr && !open_renderer())) {
        sdl_window_close();
        return false;
    }
    SDL_ShowCursor(fullscreen ? SDL_DISABLE : SDL_ENABLE);
    const bool dummy = SDL_strcmp(SDL_GetCurrentVideoDriver(), "dummy") == 0;
    sdl.drawing = !dummy || SDL_GetHintBoolean("SDL_VIDEO_DUMMY_SAVE_FRAMES", SDL_FALSE);
    sdl.has_events = !dummy && SDL_strcmp(SDL_GetCurrentVideoDriver(), "offscreen") != 0;
    sdl.last_surface = nullptr;
    sdl.whole_surface_due = true;
    sdl.surface_current = false;
    return true;
}

void sdl_window_close() {
    if (sdl.texture != nullptr) SDL_DestroyTexture(sdl.texture);
    if (sdl.renderer != nullptr) SDL_DestroyRenderer(sdl.renderer);
    if (sdl.window != nullptr) SDL_DestroyWindow(sdl.window);
    sdl.texture = nullptr;
    sdl.renderer = nullptr;
    sdl.window = nullptr;
    sdl.last_surface = nullptr;
    sdl.surface_current = false;
    sdl.has_events = false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void sdl_window_show(FrameSource picture, const FrameSource* before) {
    if (sdl.window == nullptr || !sdl.drawing) return;
    if (sdl.renderer != nullptr) {
        show_through_renderer(picture);
        return;
    }
    SDL_Surface* surface = SDL_GetWindowSurface(sdl.window);
    if (surface != nullptr) {
        show_on_surface(surface, picture, before);
    } else {
        sdl.surface_current = false;
    }
}

void sdl_window_toggle_fullscreen() {
    if (sdl.window == nullptr) return;
    if (sdl_window_is_fullscreen()) {
        SDL_SetWindowFullscreen(sdl.window, 0);
        SDL_SetWindowSize(sdl.window, WINDOWED_WIDTH, WINDOWED_HEIGHT);
        SDL_SetWindowPosition(sdl.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        SDL_ShowCursor(SDL_ENABLE);
    } else {
        cover_display();
        SDL_SetWindowFullscreen(sdl.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        SDL_ShowCursor(SDL_DISABLE);
    }
}

bool sdl_window_is_fullscreen() {
    return sdl.window != nullptr && (SDL_GetWindowFlags(sdl.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

uint8_t sdl_window_shift_flags() {
    return sdl.window != nullptr ? keyboard_shift_flags(static_cast<uint16_t>(SDL_GetModState())) : 0;
}

SdlWindowEvents sdl_window_pump() {
    SdlWindowEvents events{false, false};
    if (sdl.window == nullptr) return events;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
            case SDL_QUIT:
                events.quit_asked = true;
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) events.quit_asked = true;
                if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                    event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    events.needs_redraw = true;
                    sdl.whole_surface_due = true;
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

bool sdl_window_has_events() {
    return sdl.window != nullptr && sdl.has_events;
}
