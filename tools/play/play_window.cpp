#include "tools/play/play_window.h"

#include "anim/flic_rgb.h"
#include "tools/media/picture.h"

namespace {

// A window opened without --scale fills at most this share of the desktop.
constexpr double WINDOW_SHARE_OF_DESKTOP = 0.8;

std::string sdl_error(const char* what) {
    return std::string(what) + ": " + SDL_GetError();
}

}  // namespace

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
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
}

bool PlayWindow::open(const PlayWindowSettings& settings, const FlicInfo& info, std::string* error) {
    shown_ = settings.shown;
    picture_ = {info.width, info.height};
    ViewSize room{shown_.width, shown_.height};
    SDL_Rect desktop{};
    if (SDL_GetDisplayUsableBounds(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0) {
        room = {static_cast<int32_t>(desktop.w * WINDOW_SHARE_OF_DESKTOP),
                static_cast<int32_t>(desktop.h * WINDOW_SHARE_OF_DESKTOP)};
    }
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
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) {
        *error = sdl_error("no renderer");
        return false;
    }
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, info.width,
                                 info.height);
    if (texture_ == nullptr) {
        *error = sdl_error("no texture");
        return false;
    }
    if (settings.full_screen) SDL_ShowCursor(SDL_DISABLE);
    return true;
}

void PlayWindow::present(const FlicPicture& picture, FlicVariant variant) {
    if (picture.canvas.format != FLIC_PIXELS_INDEXED) {
        present_rgb(picture.canvas, variant);
        return;
    }
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) {
        const uint8_t* level = picture.color_map + 3 * i;
        uint32_t argb = 0xFF000000u;
        for (int c = 0; c < 3; ++c) {
            const uint8_t value = variant == FLIC_VARIANT_FLI ? level_expand_6bit(level[c] & 0x3F) : level[c];
            argb |= static_cast<uint32_t>(value) << (16 - 8 * c);
        }
        colours[i] = argb;
    }
    // Straight into the texture's memory: no second copy of the picture.
    void* locked = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &locked, &pitch) != 0) return;
    const uint8_t* source = picture.canvas.pixels;
    for (int32_t y = 0; y < picture_.height; ++y) {
        auto* row =
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked) + static_cast<ptrdiff_t>(y) * pitch);
        for (int32_t x = 0; x < picture_.width; ++x) row[x] = colours[source[x]];
        source += picture_.width;
    }
    SDL_UnlockTexture(texture_);
    redraw();
}

// Deep-colour pictures through the library's RGB view, a line at a time.
void PlayWindow::present_rgb(const FlicCanvas& canvas, FlicVariant variant) {
    line_rgb_.resize(static_cast<size_t>(canvas.width) * 3);
    void* locked = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &locked, &pitch) != 0) return;
    for (int32_t y = 0; y < picture_.height; ++y) {
        flic_line_rgb(&canvas, variant, y, line_rgb_.data());
        auto* row =
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked) + static_cast<ptrdiff_t>(y) * pitch);
        const uint8_t* rgb = line_rgb_.data();
        for (int32_t x = 0; x < picture_.width; ++x, rgb += 3)
            row[x] = 0xFF000000u | uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
    }
    SDL_UnlockTexture(texture_);
    redraw();
}

void PlayWindow::redraw() {
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    const ViewRect rect = play_view_fit(shown_, {width, height});
    const SDL_Rect target{rect.x, rect.y, rect.width, rect.height};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    SDL_RenderPresent(renderer_);
}

void PlayWindow::toggle_full_screen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    if (full) {
        SDL_SetWindowFullscreen(window_, 0);
        SDL_SetWindowSize(window_, windowed_.width, windowed_.height);
        SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    } else {
        SDL_Rect display{};
        if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_), &display) == 0) {
            SDL_SetWindowPosition(window_, display.x, display.y);
            SDL_SetWindowSize(window_, display.w, display.h);
        }
        SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
    redraw();
}
