#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "tools/media/gif_io.h"

namespace {

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int ignored = 0;
        DGifCloseFile(gif, &ignored);
    }
};

// 256 entries of 8-bit levels; entries a table does not have are black.
std::array<uint8_t, 768> table_colors(const ColorMapObject* table) {
    std::array<uint8_t, 768> colors{};
    for (int i = 0; i < table->ColorCount && i < 256; ++i) {
        colors[3 * i] = table->Colors[i].Red;
        colors[3 * i + 1] = table->Colors[i].Green;
        colors[3 * i + 2] = table->Colors[i].Blue;
    }
    return colors;
}

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;  // clipped to the screen, right and bottom exclusive
};

// The logical screen as drawn so far: entry numbers of the global table
// while every image has used it, and the colours in any case.
struct Canvas {
    int32_t width = 0, height = 0;
    bool indexed = false;
    std::array<uint8_t, 768> shared{};
    uint8_t background_index = 0;
    uint8_t background_rgb[3] = {0, 0, 0};
    std::vector<uint8_t> indices, rgb;

    void fill(const Rect& r) {
        for (int32_t y = r.top; y < r.bottom; ++y) {
            for (int32_t x = r.left; x < r.right; ++x) {
                const size_t at = static_cast<size_t>(y) * width + x;
                indices[at] = background_index;
                std::memcpy(&rgb[3 * at], background_rgb, 3);
            }
        }
    }
};

std::string gif_problem(const std::string& path, int code) {
    const char* text = GifErrorString(code);
    return path + ": not a readable GIF image (" + (text != nullptr ? text : "unknown error") + ")";
}

}  // namespace

bool gif_read_frames(const std::string& path, const std::function<bool(const Picture&)>& frame,
                     std::string* error) {
    int open_error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpenFileName(path.c_str(), &open_error));
    if (!gif) {
        *error = open_error == D_GIF_ERR_OPEN_FAILED ? path + ": " + std::strerror(errno)
                                                     : gif_problem(path, open_error);
        return false;
    }
    Canvas canvas;
    canvas.width = gif->SWidth;
    canvas.height = gif->SHeight;
    if (!picture_size_ok(canvas.width, canvas.height)) {
        *error = path + ": screen size " + std::to_string(canvas.width) + "x" +
                 std::to_string(canvas.height) + " is out of range";
        return false;
    }
    const ColorMapObject* global = gif->SColorMap;
    if (global != nullptr) {
        canvas.indexed = true;
        canvas.shared = table_colors(global);
        canvas.background_index = static_cast<uint8_t>(gif->SBackGroundColor);
        std::memcpy(canvas.background_rgb, &canvas.shared[3 * size_t{canvas.background_index}], 3);
    }
    const size_t screen_pixels = static_cast<size_t>(canvas.width) * canvas.height;
    canvas.indices.assign(screen_pixels, canvas.background_index);
    canvas.rgb.resize(screen_pixels * 3);
    canvas.fill({0, 0, canvas.width, canvas.height});

    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    int previous_disposal = DISPOSAL_UNSPECIFIED;
    Rect previous_rect;
    Canvas saved;
    std::vector<GifPixelType> line;
    int32_t images = 0;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) {
            *error = gif_problem(path, gif->Error);
            return false;
        }
        if (record == TERMINATE_RECORD_TYPE) break;
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* data = nullptr;
            if (DGifGetExtension(gif.get(), &code, &data) == GIF_ERROR) {
                *error = gif_problem(path, gif->Error);
                return false;
            }
            if (code == GRAPHICS_EXT_FUNC_CODE && data != nullptr && data[0] >= 4) {
                DGifExtensionToGCB(data[0], data + 1, &control);
            }
            while (data != nullptr) {
                if (DGifGetExtensionNext(gif.get(), &data) == GIF_ERROR) {
                    *error = gif_problem(path, gif->Error);
                    return false;
                }
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
            *error = gif_problem(path, gif->Error);
            return false;
        }
        const GifImageDesc& desc = gif->Image;
        if (!picture_size_ok(desc.Width, desc.Height)) {
            *error = path + ": image " + std::to_string(images + 1) + " is too large";
            return false;
        }
        const ColorMapObject* table = desc.ColorMap != nullptr ? desc.ColorMap : global;
        if (table == nullptr) {
            *error = path + ": image " + std::to_string(images + 1) + " has no colour table";
            return false;
        }
        const std::array<uint8_t, 768> colors = table_colors(table);
        if (canvas.indexed && colors != canvas.shared) canvas.indexed = false;

        // What the image before asked to be done once it had been shown.
        if (previous_disposal == DISPOSE_BACKGROUND) canvas.fill(previous_rect);
        if (previous_disposal == DISPOSE_PREVIOUS) {
            canvas.indices.swap(saved.indices);
            canvas.rgb.swap(saved.rgb);
        }
        if (control.DisposalMode == DISPOSE_PREVIOUS) {
            saved.indices = canvas.indices;
            saved.rgb = canvas.rgb;
        }

        Rect rect;
        rect.left = std::min<int32_t>(desc.Left, canvas.width);
        rect.top = std::min<int32_t>(desc.Top, canvas.height);
        rect.right = std::min<int32_t>(desc.Left + desc.Width, canvas.width);
        rect.bottom = std::min<int32_t>(desc.Top + desc.Height, canvas.height);
        line.resize(static_cast<size_t>(desc.Width));
        // Interlaced images store rows 0, 8, 16 ..., then 4, 12 ..., 2, 6 ..., 1, 3 ...
        static constexpr int32_t PASS_START[4] = {0, 4, 2, 1};
        static constexpr int32_t PASS_STEP[4] = {8, 8, 4, 2};
        const int passes = desc.Interlace ? 4 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            const int32_t start = desc.Interlace ? PASS_START[pass] : 0;
            const int32_t step = desc.Interlace ? PASS_STEP[pass] : 1;
            for (int32_t row = start; row < desc.Height; row += step) {
                if (DGifGetLine(gif.get(), line.data(), desc.Width) == GIF_ERROR) {
                    *error = gif_problem(path, gif->Error);
                    return false;
                }
                const int32_t y = desc.Top + row;
                if (y >= rect.bottom) continue;
                for (int32_t x = rect.left; x < rect.right; ++x) {
                    const GifPixelType entry = line[static_cast<size_t>(x - desc.Left)];
                    if (entry == control.TransparentColor) continue;
                    const size_t at = static_cast<size_t>(y) * canvas.width + x;
                    canvas.indices[at] = entry;
                    std::memcpy(&canvas.rgb[3 * at], &colors[3 * size_t{entry}], 3);
                }
            }
        }
        ++images;
        Picture shown;
        shown.width = canvas.width;
        shown.height = canvas.height;
        shown.rgb = canvas.rgb;
        shown.indexed = canvas.indexed;
        if (canvas.indexed) {
            shown.indices = canvas.indices;
            shown.palette = canvas.shared;
        }
        shown.delay_cs = control.DelayTime;
        if (!frame(shown)) return true;

        previous_disposal = control.DisposalMode;
        previous_rect = rect;
        control = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    }
    if (images == 0) {
        *error = path + ": no images in the file";
        return false;
    }
    return true;
}
