#include "tools/play/play_window.h"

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
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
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
    pixels_.assign(static_cast<size_t>(info.width) * info.height, 0xFF000000u);
    if (settings.full_screen) SDL_ShowCursor(SDL_DISABLE);
    return true;
}

void PlayWindow::present(const FlicPicture& picture, FlicVariant variant) {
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
    const size_t count = pixels_.size();
    for (size_t i = 0; i < count; ++i) pixels_[i] = colours[picture.canvas.pixels[i]];
    SDL_UpdateTexture(texture_, nullptr, pixels_.data(), picture_.width * 4);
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
