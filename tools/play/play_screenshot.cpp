// SPDX-License-Identifier: MIT
#include "tools/play/play_screenshot.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "anim/flic_rgb.h"
#include "tools/media/picture.h"
#include "tools/media/png_io.h"
#include "tools/outputs/replacing_output.h"

// Names a screenshot and writes the picture as a PNG through ReplacingOutput. The steps run in a
// fixed order: palette, output, stream, rows, png.finish(), commit(). A return before commit()
// leaves the temporary file for the output's destructor to remove.
std::string play_screenshot_name(const std::string& animation_path, int32_t frame) {
    char number[16];
    // %04d pads but never cuts: frame 7 gives "0007" and frame 12345 gives "12345".
    std::snprintf(number, sizeof number, "%04d", static_cast<int>(frame));
    return std::filesystem::path(animation_path).stem().string() + "_frame" + number + ".png";
}

bool play_screenshot_write(const std::string& path, const FlicPicture& picture, FlicVariant variant,
                           std::string* error) {
    // 256 colours of three bytes each.
    std::array<uint8_t, 768> palette{};
    flic_palette_rgb(picture.color_map, variant, palette.data());
    ReplacingOutput output(path, LinkAtOutput::REPLACE_LINK);
    if (!output.ready()) {
        *error = output.error();
        return false;
    }
    std::FILE* stream = output.stream();
    if (stream == nullptr) {
        *error = path + ": cannot write";
        return false;
    }
    const FlicCanvas& canvas = picture.canvas;
    // Deep-colour pictures are written as RGB, through the library's RGB view.
    const bool indexed = canvas.format == FLIC_PIXELS_INDEXED;
    // Indexed rows go out straight from the canvas, so the buffer stays empty for them.
    std::vector<uint8_t> line_rgb(indexed ? 0 : static_cast<size_t>(canvas.width) * 3);
    PngRowWriter png(stream, canvas.width, canvas.height, indexed ? PngKind::INDEXED : PngKind::RGB,
                     &palette);
    bool written = true;
    for (int32_t y = 0; y < canvas.height && written; ++y) {
        if (indexed) {
            // The cast comes before the multiplication, so the row offset is computed in size_t
            // and not in 32 bits.
            written = png.write_row(canvas.pixels + static_cast<size_t>(y) * canvas.width);
        } else {
            flic_line_rgb(&canvas, variant, y, line_rgb.data());
            written = png.write_row(line_rgb.data());
        }
    }
    // finish() is skipped after a failed row, and must come before commit(), which closes the
    // stream.
    if (!written || !png.finish()) {
        *error = path + ": " + png.error();
        return false;
    }
    if (!output.commit()) {
        *error = output.error();
        return false;
    }
    return true;
}
