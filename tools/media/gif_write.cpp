#include <gif_lib.h>

#include <algorithm>
#include <vector>

#include "tools/media/gif_io.h"

struct GifAnimationWriter::State {
    GifFileType* gif = nullptr;
    int32_t width = 0, height = 0;
    bool started = false;
    bool failed = false;
    std::array<uint8_t, 768> global{};
    std::array<uint8_t, 768> previous_palette{};
    std::vector<uint8_t> previous;  // the screen as the last image left it
    std::vector<GifPixelType> line;
};

namespace {

// Entry numbers of 256-entry palettes need 8 bits.
constexpr int GIF_COLOR_BITS = 8;

ColorMapObject* make_table(const std::array<uint8_t, 768>& palette) {
    std::vector<GifColorType> colors(256);
    for (size_t i = 0; i < 256; ++i) colors[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
    return GifMakeMapObject(256, colors.data());
}

}  // namespace

GifAnimationWriter::GifAnimationWriter(const std::string& path, int32_t width, int32_t height)
    : state_(new State) {
    state_->width = width;
    state_->height = height;
    int code = 0;
    state_->gif = EGifOpenFileName(path.c_str(), false, &code);
    if (state_->gif == nullptr) {
        state_->failed = true;
        error_ = GifErrorString(code);
    }
}

GifAnimationWriter::~GifAnimationWriter() {
    if (state_->gif != nullptr) {
        int ignored = 0;
        EGifCloseFile(state_->gif, &ignored);
    }
    delete state_;
}

bool GifAnimationWriter::add_frame(const uint8_t* pixels, const std::array<uint8_t, 768>& palette,
                                   uint16_t delay_cs) {
    State& s = *state_;
    if (s.failed) return false;
    auto fail = [&]() {
        s.failed = true;
        error_ = std::string("write failed (") + GifErrorString(s.gif->Error) + ")";
        return false;
    };
    const size_t screen_pixels = static_cast<size_t>(s.width) * s.height;
    if (!s.started) {
        s.started = true;
        s.global = palette;
        ColorMapObject* table = make_table(palette);
        EGifSetGifVersion(s.gif, true);
        const int put = EGifPutScreenDesc(s.gif, s.width, s.height, GIF_COLOR_BITS, 0, table);
        GifFreeMapObject(table);
        if (put == GIF_ERROR) return fail();
        // The application extension that browsers read as "loop forever".
        static const GifByteType LOOP_FOREVER[3] = {1, 0, 0};
        if (EGifPutExtensionLeader(s.gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
            EGifPutExtensionBlock(s.gif, 11, "NETSCAPE2.0") == GIF_ERROR ||
            EGifPutExtensionBlock(s.gif, 3, LOOP_FOREVER) == GIF_ERROR ||
            EGifPutExtensionTrailer(s.gif) == GIF_ERROR) {
            return fail();
        }
    }

    // With the palette unchanged only the changed rectangle is stored; a new
    // palette recolours the whole screen, so it is stored whole.
    int32_t left = 0, top = 0, right = s.width, bottom = s.height;
    if (!s.previous.empty() && palette == s.previous_palette) {
        left = s.width, top = s.height, right = 0, bottom = 0;
        for (int32_t y = 0; y < s.height; ++y) {
            const uint8_t* row = pixels + static_cast<size_t>(y) * s.width;
            const uint8_t* before = s.previous.data() + static_cast<size_t>(y) * s.width;
            for (int32_t x = 0; x < s.width; ++x) {
                if (row[x] == before[x]) continue;
                left = std::min(left, x), right = std::max(right, x + 1);
                top = std::min(top, y), bottom = std::max(bottom, y + 1);
            }
        }
        // Nothing changed: one unchanged pixel still carries the delay.
        if (right == 0) left = 0, top = 0, right = 1, bottom = 1;
    }

    GraphicsControlBlock control{DISPOSE_DO_NOT, false, delay_cs, NO_TRANSPARENT_COLOR};
    GifByteType control_bytes[4];
    const size_t control_length = EGifGCBToExtension(&control, control_bytes);
    if (EGifPutExtension(s.gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(control_length), control_bytes) ==
        GIF_ERROR) {
        return fail();
    }
    ColorMapObject* table = palette == s.global ? nullptr : make_table(palette);
    // giflib keeps a copy of the last local table and forgets it, unfreed,
    // when the next image has none; give it back first.
    if (table == nullptr && s.gif->Image.ColorMap != nullptr) {
        GifFreeMapObject(s.gif->Image.ColorMap);
        s.gif->Image.ColorMap = nullptr;
    }
    const int put = EGifPutImageDesc(s.gif, left, top, right - left, bottom - top, false, table);
    if (table != nullptr) GifFreeMapObject(table);
    if (put == GIF_ERROR) return fail();
    s.line.resize(static_cast<size_t>(right - left));
    for (int32_t y = top; y < bottom; ++y) {
        const uint8_t* row = pixels + static_cast<size_t>(y) * s.width + left;
        std::copy(row, row + (right - left), s.line.begin());
        if (EGifPutLine(s.gif, s.line.data(), right - left) == GIF_ERROR) return fail();
    }
    s.previous.assign(pixels, pixels + screen_pixels);
    s.previous_palette = palette;
    return true;
}

bool GifAnimationWriter::finish() {
    State& s = *state_;
    if (s.failed) return false;
    int code = 0;
    const int closed = EGifCloseFile(s.gif, &code);
    s.gif = nullptr;
    if (closed == GIF_ERROR) {
        s.failed = true;
        error_ = std::string("write failed (") + GifErrorString(code) + ")";
        return false;
    }
    return true;
}
