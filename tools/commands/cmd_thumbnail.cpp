// SPDX-License-Identifier: MIT
// flitool thumbnail: a small PNG or JPEG of the frame that best stands for
// an animation, for file managers and for people looking through files.
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "anim/flic_reader.h"
#include "tools/commands/command_line.h"
#include "tools/commands/command_numbers.h"
#include "tools/commands/command_table.h"
#include "tools/media/flic_records.h"
#include "tools/media/jpeg_io.h"
#include "tools/media/picture.h"
#include "tools/media/thumbnail.h"
#include "tools/outputs/file_identity.h"
#include "tools/outputs/file_names.h"
#include "tools/outputs/output_kind.h"
#include "tools/outputs/replacing_output.h"
#include "tools/play/play_view.h"

namespace {

constexpr long SIZE_DEFAULT = 128;
constexpr long SIZE_LARGEST = 4096;
// Frames are looked through for one that is not a single colour (a fade
// from black, a blank title card) only up to this many pixels in all, so a
// long file of empty frames still gives its thumbnail at once: a thousand
// frames of 320 x 200.
constexpr int64_t SCAN_PIXELS_MAX = int64_t{1000} * 320 * 200;
constexpr int JPEG_QUALITY = 90;

int fail(const std::string& message) {
    std::fprintf(stderr, "flitool thumbnail: %s\n", message.c_str());
    return 1;
}

// The frame chosen: the reader's own picture, or a copy of the first frame
// when later ones were read in search of a better one and found none.
struct ChosenFrame {
    const uint8_t* pixels = nullptr;
    std::vector<uint8_t> first;
    ColorMap palette{};
};

// The first frame in play order that is not all one colour, or the first
// frame when none is found; false with the reader's message when a frame
// before the one chosen cannot be read. Most files stop at the first frame.
bool choose_frame(const std::string& path, FlicRecords& records, ChosenFrame* chosen, std::string* error) {
    const FlicInfo& info = records.info();
    const int64_t pixel_count = int64_t{info.width} * info.height;
    const uint8_t* pixels = records.pixels();
    int64_t scanned = 0;
    for (int32_t frame = 0; frame < info.frames; ++frame) {
        if (const ErrCode code = records.next(); code != ERR_OK) {
            *error = path + ": " + flic_frame_problem(frame + 1, code);
            return false;
        }
        const ColorMap palette = records.shown_palette();
        if (!frame_is_one_colour(pixels, pixel_count, palette.data())) {
            chosen->pixels = pixels;
            chosen->palette = palette;
            return true;
        }
        if (frame == 0) {
            chosen->first.assign(pixels, pixels + pixel_count);
            chosen->pixels = chosen->first.data();
            chosen->palette = palette;
        }
        scanned += pixel_count;
        if (scanned >= SCAN_PIXELS_MAX) return true;
    }
    return true;
}

// The kind of picture the output's name asks for: a name without an
// extension gets a PNG, as a desktop's thumbnailer may give such a name.
bool thumbnail_kind(const std::string& output, OutputKind* kind, std::string* error) {
    const std::string extension = file_extension(output);
    if (extension.empty() || extension == ".png") {
        *kind = OutputKind::PNG;
    } else if (extension == ".jpg" || extension == ".jpeg") {
        *kind = OutputKind::JPEG;
    } else {
        *error = output + ": can't write " + extension + " files; a thumbnail is written as .png or .jpg";
        return false;
    }
    return true;
}

}  // namespace

int flitool_thumbnail(int argc, char** argv) {
    static constexpr CommandOption OPTIONS[] = {{"-s", "SIZE"}, {"--size", "SIZE"}, {"--force", nullptr}};
    CommandLine line;
    if (const int status = command_line_read(argc, argv, OPTIONS, &line); status >= 0) return status;
    if (line.names.size() != 2) return command_usage_error("thumbnail", "give one animation and an output");
    if (line.has("-s") && line.has("--size"))
        return command_usage_error("thumbnail", "give -s or --size once");
    long size = SIZE_DEFAULT;
    if (line.has("-s") || line.has("--size")) {
        const std::string& text = line.value(line.has("-s") ? "-s" : "--size");
        if (!command_whole(text, 1, SIZE_LARGEST, &size))
            return command_usage_error("thumbnail", "-s takes a whole number of pixels from 1 to 4096");
    }
    const std::string& input = line.names[0];
    const std::string& output = line.names[1];
    if (std::string clash = output_replaces_input(output, {input}); !clash.empty()) return fail(clash);
    OutputKind kind = OutputKind::PNG;
    std::string error;
    if (!thumbnail_kind(output, &kind, &error)) return fail(error);
    if (std::string kept = existing_output_refusal(output, kind, line.has("--force")); !kept.empty())
        return fail(kept);

    FlicRecords records;
    if (const ErrCode code = records.open(input.c_str()); code != ERR_OK)
        return fail(input + ": " + flic_error_text(code));
    const FlicInfo& info = records.info();
    if (info.frames <= 0) return fail(input + ": " + FLIC_NO_FRAMES_TEXT);
    ChosenFrame chosen;
    if (!choose_frame(input, records, &chosen, &error)) return fail(error);

    const ViewSize shown = play_view_shown_size(info, PixelAspect::FILE_DEFAULT);
    const Picture thumbnail =
        thumbnail_picture(chosen.pixels, info.width, info.height, chosen.palette.data(),
                          thumbnail_size(shown.width, shown.height, static_cast<int32_t>(size)));
    ReplacingOutput written(output);
    if (!written.ready()) return fail(written.error());
    std::FILE* stream = written.stream();
    if (stream == nullptr) return fail(output + ": cannot write");
    const bool written_whole = kind == OutputKind::JPEG
                                   ? jpeg_write_picture(stream, thumbnail, JPEG_QUALITY, &error)
                                   : thumbnail_write_png(stream, thumbnail, &error);
    if (!written_whole) return fail(output + ": " + error);
    if (!written.commit()) return fail(written.error());
    return 0;
}
