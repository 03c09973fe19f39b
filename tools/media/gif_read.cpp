// SPDX-License-Identifier: MIT
#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "tools/media/gif_io.h"

namespace {

// Lets unique_ptr own a giflib handle, so each early return in gif_read_changes closes the file.
// The close result is dropped because reading has nothing left to save by then.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int ignored = 0;
        DGifCloseFile(gif, &ignored);
    }
};

// 256 entries of 8-bit levels; entries a table does not have are black.
ColorMap table_colors(const ColorMapObject* table) {
    ColorMap colors{};
    // A table may hold fewer than 256 colours, and pixels may still name entries past its end.
    // Those stay zero from the initialiser above, so looking up any 8-bit entry stays inside the
    // array.
    for (int i = 0; i < table->ColorCount && i < 256; ++i) {
        colors[3 * i] = table->Colors[i].Red;
        colors[3 * i + 1] = table->Colors[i].Green;
        colors[3 * i + 2] = table->Colors[i].Blue;
    }
    return colors;
}

// The logical screen as drawn so far, as a Picture: entry numbers of the
// global table while every image has used it, and the colours in any case.
struct Canvas {
    Picture picture;
    uint8_t background_index = 0;
    uint8_t background_rgb[3] = {0, 0, 0};

    // Paints the rectangle in the background colour, keeping indices and rgb in step. The
    // rectangle has to lie within the screen already, since nothing is clipped here; an empty one
    // paints nothing.
    void fill(const PictureRect& r) {
        for (int32_t y = r.top; y < r.bottom; ++y) {
            for (int32_t x = r.left; x < r.right; ++x) {
                const size_t at = static_cast<size_t>(y) * picture.width + x;
                picture.indices[at] = background_index;
                std::memcpy(&picture.rgb[3 * at], background_rgb, 3);
            }
        }
    }
};

// What lay under an image that asks to be taken away again once shown.
struct SavedArea {
    PictureRect rect;
    std::vector<uint8_t> indices, rgb;

    // Copies the rectangle out row by row without gaps, so row n of the copy starts at n times the
    // rectangle's width. The rectangle is kept even when nothing is copied, because restore reads
    // it to decide whether there is anything to put back.
    void save(const Picture& from, const PictureRect& r) {
        rect = r;
        indices.clear();
        rgb.clear();
        // An image of no width (one placed at the screen's right edge) saves nothing.
        if (r.left >= r.right) return;
        for (int32_t y = r.top; y < r.bottom; ++y) {
            const size_t at = static_cast<size_t>(y) * from.width + r.left;
            const size_t width = static_cast<size_t>(r.right - r.left);
            indices.insert(indices.end(), &from.indices[at], &from.indices[at] + width);
            rgb.insert(rgb.end(), &from.rgb[3 * at], &from.rgb[3 * at] + 3 * width);
        }
    }

    void restore(Picture* to) const {
        if (rect.left >= rect.right) return;
        const size_t width = static_cast<size_t>(rect.right - rect.left);
        for (int32_t y = rect.top; y < rect.bottom; ++y) {
            const size_t at = static_cast<size_t>(y) * to->width + rect.left;
            const size_t row = static_cast<size_t>(y - rect.top) * width;
            std::copy_n(&indices[row], width, &to->indices[at]);
            std::copy_n(&rgb[3 * row], 3 * width, &to->rgb[3 * at]);
        }
    }
};

// Smallest rectangle covering both; right and bottom are exclusive. An empty one is skipped rather
// than merged, as its corner would otherwise stretch the result. For example {0,0,4,4} and
// {10,10,12,12} give {0,0,12,12}, which also covers pixels in neither.
PictureRect united(const PictureRect& a, const PictureRect& b) {
    if (a.left >= a.right || a.top >= a.bottom) return b;
    if (b.left >= b.right || b.top >= b.bottom) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

std::string gif_problem(const std::string& path, int code) {
    const char* text = GifErrorString(code);
    return path + ": not a readable GIF image (" + (text != nullptr ? text : "unknown error") + ")";
}

}  // namespace

// Runs gif_read_changes and hides the changed rectangle, for callers that take each screen whole.
bool gif_read_frames(const std::string& path, const std::function<bool(const Picture&)>& frame,
                     std::string* error) {
    return gif_read_changes(
        path, [&](const Picture& screen, const PictureRect&) { return frame(screen); }, error);
}

// Walks the file's records in order, draws each image over one shared canvas and hands that canvas
// to the handler after each image. The Picture passed is the live canvas, which the next image
// draws over, so a handler that wants to keep it must copy it. A handler that returns false ends
// the reading, which still counts as success and leaves the error text untouched.
bool gif_read_changes(const std::string& path, const GifChangeHandler& frame, std::string* error) {
    int open_error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpenFileName(path.c_str(), &open_error));
    if (!gif) {
        *error = open_error == D_GIF_ERR_OPEN_FAILED ? path + ": " + std::strerror(errno)
                                                     : gif_problem(path, open_error);
        return false;
    }
    Canvas canvas;
    Picture& screen = canvas.picture;
    screen.width = gif->SWidth;
    screen.height = gif->SHeight;
    // Checked before the buffers are sized, since the dimensions come straight from the file.
    if (!picture_size_ok(screen.width, screen.height)) {
        *error = path + ": screen size " + std::to_string(screen.width) + "x" +
                 std::to_string(screen.height) + " is beyond the limit of " +
                 std::to_string(PICTURE_MAX_SIDE) + " a side and " + std::to_string(PICTURE_MAX_PIXELS) +
                 " pixels";
        return false;
    }
    const ColorMapObject* global = gif->SColorMap;
    if (global != nullptr) {
        screen.indexed = true;
        screen.palette = table_colors(global);
        // The background entry may lie past the end of a short table; the 256-entry copy then
        // yields black. Without a global table the canvas keeps entry 0 and black.
        canvas.background_index = static_cast<uint8_t>(gif->SBackGroundColor);
        std::memcpy(canvas.background_rgb, &screen.palette[3 * size_t{canvas.background_index}], 3);
    }
    const size_t screen_pixels = static_cast<size_t>(screen.width) * screen.height;
    const PictureRect whole{0, 0, screen.width, screen.height};
    screen.indices.assign(screen_pixels, canvas.background_index);
    screen.rgb.resize(screen_pixels * 3);
    canvas.fill(whole);

    // Holds the settings for the next image only. An extension record fills it in, the image uses
    // it, and it is set back to these defaults afterwards.
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    int previous_disposal = DISPOSAL_UNSPECIFIED;
    PictureRect previous_rect;
    SavedArea saved;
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
            // The first byte of an extension block is its length, and the control block's four
            // bytes follow it.
            if (code == GRAPHICS_EXT_FUNC_CODE && data != nullptr && data[0] >= 4) {
                DGifExtensionToGCB(data[0], data + 1, &control);
            }
            // The remaining sub-blocks must be read up to the null that marks the end, even for
            // extensions of no interest, or the next record would be looked for in the middle of
            // this one.
            while (data != nullptr) {
                if (DGifGetExtensionNext(gif.get(), &data) == GIF_ERROR) {
                    *error = gif_problem(path, gif->Error);
                    return false;
                }
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) continue;
        if (images == GIF_MAX_IMAGES) {
            *error = path + ": more than " + std::to_string(GIF_MAX_IMAGES) + " images";
            return false;
        }
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
            *error = gif_problem(path, gif->Error);
            return false;
        }
        const GifImageDesc& desc = gif->Image;
        if (!picture_size_ok(desc.Width, desc.Height)) {
            *error = path + ": image " + std::to_string(images + 1) + " is too large";
            return false;
        }
        // An image's own table wins over the global one.
        const ColorMapObject* table = desc.ColorMap != nullptr ? desc.ColorMap : global;
        if (table == nullptr) {
            *error = path + ": image " + std::to_string(images + 1) + " has no colour table";
            return false;
        }
        const ColorMap colors = table_colors(table);
        // The first image with a table of its own makes the screen colours
        // only, which changes what every pixel of it is.
        PictureRect changed = images == 0 ? whole : PictureRect{};
        // Once cleared, indexed is not set again, because entry numbers drawn from different
        // tables no longer mean one colour each. A local table with the same 256 colours as the
        // global one does not trigger this.
        if (screen.indexed && colors != screen.palette) {
            screen.indexed = false;
            changed = whole;
        }

        // What the image before asked to be done once it had been shown.
        if (previous_disposal == DISPOSE_BACKGROUND) {
            canvas.fill(previous_rect);
            changed = united(changed, previous_rect);
        }
        if (previous_disposal == DISPOSE_PREVIOUS) {
            saved.restore(&screen);
            changed = united(changed, saved.rect);
        }

        PictureRect rect;
        // Clips the image to the screen. On a screen 100 wide, an image at left 90 with width 20
        // gets left 90 and right 100; one at left 120 gets 100 and 100, which is empty.
        rect.left = std::min<int32_t>(desc.Left, screen.width);
        rect.top = std::min<int32_t>(desc.Top, screen.height);
        rect.right = std::min<int32_t>(desc.Left + desc.Width, screen.width);
        rect.bottom = std::min<int32_t>(desc.Top + desc.Height, screen.height);
        // Must come before any pixel of this image is drawn, so that the copy holds what lay
        // beneath it.
        if (control.DisposalMode == DISPOSE_PREVIOUS) saved.save(screen, rect);
        changed = united(changed, rect);
        line.resize(static_cast<size_t>(desc.Width));
        // Interlaced images store rows 0, 8, 16 ..., then 4, 12 ..., 2, 6 ..., 1, 3 ...
        static constexpr int32_t PASS_START[4] = {0, 4, 2, 1};
        static constexpr int32_t PASS_STEP[4] = {8, 8, 4, 2};
        const int passes = desc.Interlace ? 4 : 1;
        // For an interlaced image of height 5 the four passes visit row 0, then 4, then 2, then 1
        // and 3. Otherwise a single pass takes the rows in order.
        for (int pass = 0; pass < passes; ++pass) {
            const int32_t start = desc.Interlace ? PASS_START[pass] : 0;
            const int32_t step = desc.Interlace ? PASS_STEP[pass] : 1;
            for (int32_t row = start; row < desc.Height; row += step) {
                if (DGifGetLine(gif.get(), line.data(), desc.Width) == GIF_ERROR) {
                    *error = gif_problem(path, gif->Error);
                    return false;
                }
                const int32_t y = desc.Top + row;
                // The row has been decoded already, and has to be: the compressed data is one
                // stream, so rows below the screen can be ignored but not left unread.
                if (y >= rect.bottom) continue;
                for (int32_t x = rect.left; x < rect.right; ++x) {
                    // The decoded line starts at the image's own left edge, so the screen column
                    // is shifted back by it.
                    const GifPixelType entry = line[static_cast<size_t>(x - desc.Left)];
                    // A transparent entry leaves what the canvas showed before.
                    // NO_TRANSPARENT_COLOR is negative, so it matches no entry.
                    if (entry == control.TransparentColor) continue;
                    const size_t at = static_cast<size_t>(y) * screen.width + x;
                    screen.indices[at] = entry;
                    std::memcpy(&screen.rgb[3 * at], &colors[3 * size_t{entry}], 3);
                }
            }
        }
        ++images;
        screen.delay_cs = control.DelayTime;
        if (!frame(screen, changed)) return true;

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
