// SPDX-License-Identifier: MIT
#include "tools/play/play_window.h"

#include <cstdlib>
#include <cstring>

#include "anim/flic_rgb.h"
#include "tools/media/picture.h"

namespace {

// A window opened without --scale fills at most this share of the desktop.
constexpr double WINDOW_SHARE_OF_DESKTOP = 0.8;

std::string sdl_error(const char* what) {
    return std::string(what) + ": " + SDL_GetError();
}

// Only on such a surface can 0xAARRGGBB pixels be written as they are; the alpha byte is not
// looked at.
bool is_xrgb(const SDL_Surface* surface) {
    const SDL_PixelFormat* format = surface->format;
    return format->BytesPerPixel == 4 && format->Rmask == 0x00FF0000 && format->Gmask == 0x0000FF00 &&
           format->Bmask == 0x000000FF;
}

bool same_rect(const ViewRect& a, const ViewRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

}  // namespace

// In reverse order of creation: destroying a renderer frees its textures too, so the texture has
// to go first. The null tests cover an open() that failed partway and left the rest to this
// destructor.
PlayWindow::~PlayWindow() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
}

void play_window_set_hints() {
    // Drawing on the CPU into the window's own memory costs least for a
    // picture that changes a few times a second: a GL context (in software,
    // without a graphics card) costs far more time and memory. SDL's
    // variables for both choices still win when they are set.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // SDL reads this when a texture is created, so it has to be set before open() makes one.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // The player takes keys, never text, so it needs no compose sequences:
    // X's input method would otherwise parse the locale's whole compose table
    // (half a megabyte) at every start, a third of the start's CPU time. A
    // table the user names is still read.
    setenv("XCOMPOSEFILE", "/dev/null", 0);
}

bool PlayWindow::open(const PlayWindowSettings& settings, const FlicInfo& info, std::string* error) {
    shown_ = settings.shown;
    picture_ = {info.width, info.height};
    // Without usable desktop bounds the room is the picture's own shape, which makes the chosen
    // scale 1.
    ViewSize room{shown_.width, shown_.height};
    SDL_Rect desktop{};
    if (SDL_GetDisplayUsableBounds(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0) {
        room = {static_cast<int32_t>(desktop.w * WINDOW_SHARE_OF_DESKTOP),
                static_cast<int32_t>(desktop.h * WINDOW_SHARE_OF_DESKTOP)};
    }
    // Worked out even for a start in full screen, since toggle_full_screen() returns to this size.
    windowed_ = play_view_window_size(shown_, settings.scale, room);
    SDL_Rect place{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, windowed_.width, windowed_.height};
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings.full_screen) {
        // Over the whole display too, for a desktop without a window manager
        // to carry out the full-screen request.
        SDL_GetDisplayBounds(0, &place);
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    window_ = SDL_CreateWindow(settings.title.c_str(), place.x, place.y, place.w, place.h, flags);
    if (window_ == nullptr) {
        *error = sdl_error("no window");
        return false;
    }
    // The buffers are sized once here. present() copies this many indices from every indexed
    // picture, so each must have the width and height given in `info`.
    const size_t pixel_count = static_cast<size_t>(info.width) * static_cast<size_t>(info.height);
    shown_indices_.assign(pixel_count, 0);
    pixels_.assign(pixel_count, 0xFF000000u);
    // SDL does not allow a window surface and a renderer on the same window, so the renderer is
    // made only when there is no surface. From then on a null `renderer_` means drawing on the
    // surface.
    if (SDL_GetWindowSurface(window_) == nullptr) {
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
        // Any driver SDL picks is tried first, then its software renderer by name.
        if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (renderer_ == nullptr) {
            *error = sdl_error("no renderer");
            return false;
        }
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                     info.width, info.height);
        if (texture_ == nullptr) {
            *error = sdl_error("no texture");
            return false;
        }
    }
    if (settings.full_screen) SDL_ShowCursor(SDL_DISABLE);
    return true;
}

// An indexed picture is drawn against the one before it, so that only the differences need
// drawing, and is then stored as the next one's "before". Deep-colour pictures take the
// whole-picture path instead.
void PlayWindow::present(const FlicPicture& picture, FlicVariant variant) {
    if (picture.canvas.format != FLIC_PIXELS_INDEXED) {
        present_rgb(picture.canvas, variant);
        return;
    }
    uint8_t rgb[3 * FRAME_COLOURS];
    flic_palette_rgb(picture.color_map, variant, rgb);
    uint32_t colours[FRAME_COLOURS];
    for (int i = 0; i < FRAME_COLOURS; ++i) {
        const uint8_t* level = rgb + 3 * i;
        // Levels 0x12, 0x34, 0x56 become 0xFF123456. The casts to 32 bits come before the shifts.
        colours[i] = 0xFF000000u | uint32_t{level[0]} << 16 | uint32_t{level[1]} << 8 | level[2];
    }
    const FrameSource before = shown_source();
    // The first picture has no predecessor: the zeroed buffers were never drawn, and comparing
    // with them could leave parts undrawn.
    draw(frame_indexed_source(picture.canvas.pixels, colours, picture_.width, picture_.height),
         shown_any_ ? &before : nullptr);
    // Stored only after drawing, because `before` was made from these same buffers. The copy also
    // lets redraw() work without the decoder.
    std::memcpy(shown_indices_.data(), picture.canvas.pixels, shown_indices_.size());
    std::memcpy(shown_colours_, colours, sizeof colours);
    shown_any_ = true;
}

// Deep-colour pictures through the library's RGB view, a line at a time,
// drawn whole: their frames rarely leave lines as they were.
void PlayWindow::present_rgb(const FlicCanvas& canvas, FlicVariant variant) {
    line_rgb_.resize(static_cast<size_t>(canvas.width) * 3);
    for (int32_t y = 0; y < picture_.height; ++y) {
        flic_line_rgb(&canvas, variant, y, line_rgb_.data());
        uint32_t* pixel_line = pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(picture_.width);
        const uint8_t* rgb = line_rgb_.data();
        for (int32_t x = 0; x < picture_.width; ++x, rgb += 3)
            pixel_line[x] = 0xFF000000u | uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
    }
    // Makes shown_source() use `pixels_` instead of the index buffers, so a later redraw() repeats
    // this picture.
    deep_colour_ = true;
    shown_any_ = true;
    if (renderer_ != nullptr) {
        draw_through_renderer();
    } else {
        draw_on_surface(shown_source(), nullptr);
    }
}

FrameSource PlayWindow::shown_source() const {
    if (deep_colour_) return frame_pixel_source(pixels_.data(), picture_.width, picture_.height);
    return frame_indexed_source(shown_indices_.data(), shown_colours_, picture_.width, picture_.height);
}

// Draws everything, with no `before`, since the window's content can no longer be relied on. On
// the renderer path `pixels_` already holds the last picture, as draw() and present_rgb() both
// fill it.
void PlayWindow::redraw() {
    if (renderer_ != nullptr) {
        draw_through_renderer();
    } else {
        draw_on_surface(shown_source(), nullptr);
    }
}

void PlayWindow::draw(FrameSource picture, const FrameSource* before) {
    if (renderer_ == nullptr) {
        draw_on_surface(picture, before);
        return;
    }
    // The texture is filled from the pixels, which hold the last picture.
    const FrameRect whole{0, 0, picture_.width, picture_.height};
    // The pixels are filled at the picture's own size; the renderer stretches them to the window
    // later.
    if (before == nullptr) {
        frame_scale(picture, pixels_.data(), picture_.width, whole);
    } else if (frame_scale_changes(*before, picture, pixels_.data(), picture_.width, whole).count == 0) {
        // Nothing differs, so the upload and the present are both saved.
        return;
    }
    draw_through_renderer();
}

void PlayWindow::draw_on_surface(FrameSource picture, const FrameSource* before) {
    // Asked for at each draw, because SDL replaces the surface when the window changes size and
    // the old pointer is then invalid.
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
    const ViewRect rect = play_view_fit(shown_, {surface->w, surface->h});
    const FrameRect place{rect.x, rect.y, rect.width, rect.height};
    // Drawing only the changes needs the old picture still there: the same surface, the same place
    // on it, and a format that can be written directly. A resize breaks one of the first two and
    // leads to a full draw.
    const bool changes_only =
        before != nullptr && surface == drawn_surface_ && same_rect(rect, drawn_rect_) && is_xrgb(surface);
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    SDL_Rect areas[FRAME_CHANGED_AREAS_MAX];
    int32_t area_count = 0;
    if (changes_only) {
        // The pitch is in bytes and the pixels are 32-bit, hence the division by 4.
        const FrameChanges changes = frame_scale_changes(
            *before, picture, static_cast<uint32_t*>(surface->pixels), surface->pitch / 4, place);
        for (; area_count < changes.count; ++area_count) {
            const FrameRect& a = changes.areas[area_count];
            areas[area_count] = SDL_Rect{a.x, a.y, a.width, a.height};
        }
    } else {
        // Clears the borders as well, where a picture in another place may have left pixels.
        SDL_FillRect(surface, nullptr, 0);
        if (is_xrgb(surface)) {
            frame_scale(picture, static_cast<uint32_t*>(surface->pixels), surface->pitch / 4, place);
        } else {
            // Scaled into a buffer of our own in 0xAARRGGBB first, then converted into the
            // surface's format. This path draws the whole picture each time, as `changes_only`
            // requires XRGB.
            converted_.resize(static_cast<size_t>(place.width) * static_cast<size_t>(place.height));
            frame_scale(picture, converted_.data(), place.width, FrameRect{0, 0, place.width, place.height});
            // Byte offset of the picture's top left pixel: at x 8, y 20 on a 16-bit surface with a
            // pitch of 1280 it is 20 * 1280 + 8 * 2 = 25616.
            auto* corner = static_cast<uint8_t*>(surface->pixels) + place.y * surface->pitch +
                           place.x * surface->format->BytesPerPixel;
            SDL_ConvertPixels(place.width, place.height, SDL_PIXELFORMAT_ARGB8888, converted_.data(),
                              place.width * 4, surface->format->format, corner, surface->pitch);
        }
    }
    // Unlocked before the update below, which hands the surface to the window system.
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    // Remembered for the next call's test; the pointer is only compared, never followed.
    drawn_surface_ = surface;
    drawn_rect_ = rect;
    // After a full draw the borders changed too, so the whole window is sent. Otherwise only the
    // changed areas go, and none at all for an identical picture.
    if (!changes_only) {
        SDL_UpdateWindowSurface(window_);
    } else if (area_count > 0) {
        SDL_UpdateWindowSurfaceRects(window_, areas, area_count);
    }
}

void PlayWindow::draw_through_renderer() {
    SDL_UpdateTexture(texture_, nullptr, pixels_.data(), picture_.width * 4);
    int width = 0, height = 0;
    // In pixels, which on a high-DPI display can be more than the window's size in screen units.
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    const ViewRect rect = play_view_fit(shown_, {width, height});
    const SDL_Rect target{rect.x, rect.y, rect.width, rect.height};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    // The back buffer's content is undefined after a present, so the borders are cleared every
    // time.
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    SDL_RenderPresent(renderer_);
}

void PlayWindow::toggle_full_screen() {
    // SDL's desktop full-screen value includes the plain full-screen bit, so either mode counts as
    // full.
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    if (full) {
        // Full screen is left first, so that the size and position apply to the ordinary window.
        SDL_SetWindowFullscreen(window_, 0);
        SDL_SetWindowSize(window_, windowed_.width, windowed_.height);
        SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    } else {
        SDL_Rect display{};
        // The display the window is on now, which need not be the first one that open() uses.
        if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_), &display) == 0) {
            SDL_SetWindowPosition(window_, display.x, display.y);
            SDL_SetWindowSize(window_, display.w, display.h);
        }
        SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
    // The window's shape has changed, so the picture is fitted and drawn again at once.
    redraw();
}
