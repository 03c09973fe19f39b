#include "platform/display/sdl_window.h"

#include <SDL.h>

#include <vector>

#include "platform/display/frame_scale.h"
#include "platform/display/keyboard.h"

namespace {

// The window's size when it is not full-screen: 320 x 200 at 4:3, three times.
constexpr int32_t WINDOWED_WIDTH = 960;
constexpr int32_t WINDOWED_HEIGHT = 720;

SDL_Window* window = nullptr;
// The picture is scaled here and written straight into the window's surface;
// the surface is re-fetched each time, as a resize replaces it.
SDL_Surface* last_surface = nullptr;
bool whole_surface_due = true;
std::vector<uint32_t> scaled;  // for surfaces that are not 32-bit XRGB
// SDL's dummy driver throws pictures away unless it is asked to save them as
// files, so there is nothing to draw for it then.
bool drawing = true;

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

namespace {

bool create_window(const char* title, bool fullscreen, const char* framebuffer_acceleration) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, framebuffer_acceleration);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    SDL_Rect place{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, WINDOWED_WIDTH, WINDOWED_HEIGHT};
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    if (fullscreen) {
        // Placed over the whole display as well, for the case without a
        // window manager to carry out the full-screen request.
        SDL_GetDisplayBounds(0, &place);
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    window = SDL_CreateWindow(title, place.x, place.y, place.w, place.h, flags);
    if (window == nullptr || SDL_GetWindowSurface(window) == nullptr) {
        sdl_window_close();
        return false;
    }
    return true;
}

}  // namespace

bool sdl_window_open(const char* title, bool fullscreen) {
    if (window != nullptr) return true;
    // Pictures are scaled by the display itself and put on the window's
    // surface. The system's own surface comes first: without a graphics
    // card, SDL's GL-backed one costs far more. Video systems without their
    // own surface (Wayland) get the GL-backed one. SDL's variable for this
    // choice still wins when it is set.
    if (!create_window(title, fullscreen, "0") && !create_window(title, fullscreen, "1")) return false;
    SDL_ShowCursor(fullscreen ? SDL_DISABLE : SDL_ENABLE);
    drawing = SDL_strcmp(SDL_GetCurrentVideoDriver(), "dummy") != 0 ||
              SDL_GetHintBoolean("SDL_VIDEO_DUMMY_SAVE_FRAMES", SDL_FALSE);
    last_surface = nullptr;
    whole_surface_due = true;
    return true;
}

void sdl_window_close() {
    if (window != nullptr) SDL_DestroyWindow(window);
    window = nullptr;
    last_surface = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void sdl_window_show(const uint32_t* pixels) {
    if (window == nullptr || !drawing) return;
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) return;
    const FrameRect place = frame_rect(surface->w, surface->h);
    if (surface != last_surface) {
        // A new surface: the bars around the picture are black.
        SDL_FillRect(surface, nullptr, 0);
        last_surface = surface;
        whole_surface_due = true;
    }
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    if (is_xrgb(surface)) {
        frame_scale(pixels, static_cast<uint32_t*>(surface->pixels), surface->pitch / 4, place);
    } else {
        scaled.resize(static_cast<size_t>(place.width) * static_cast<size_t>(place.height));
        frame_scale(pixels, scaled.data(), place.width, FrameRect{0, 0, place.width, place.height});
        auto* corner = static_cast<uint8_t*>(surface->pixels) + place.y * surface->pitch +
                       place.x * surface->format->BytesPerPixel;
        SDL_ConvertPixels(place.width, place.height, SDL_PIXELFORMAT_RGB888, scaled.data(), place.width * 4,
                          surface->format->format, corner, surface->pitch);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (whole_surface_due) {
        SDL_UpdateWindowSurface(window);
        whole_surface_due = false;
    } else {
        const SDL_Rect changed{place.x, place.y, place.width, place.height};
        SDL_UpdateWindowSurfaceRects(window, &changed, 1);
    }
}

void sdl_window_toggle_fullscreen() {
    if (window == nullptr) return;
    if (sdl_window_is_fullscreen()) {
        SDL_SetWindowFullscreen(window, 0);
        SDL_SetWindowSize(window, WINDOWED_WIDTH, WINDOWED_HEIGHT);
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
                if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                    event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    events.needs_redraw = true;
                    whole_surface_due = true;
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
