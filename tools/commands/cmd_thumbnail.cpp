// flitool thumbnail: a small PNG of the frame that best stands for an
// animation, for file managers and for people looking through files.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "anim/flic_reader.h"
#include "anim/flic_rgb.h"
#include "tools/commands/command_line.h"
#include "tools/commands/command_table.h"
#include "tools/media/file_identity.h"
#include "tools/media/picture.h"
#include "tools/media/replacing_output.h"
#include "tools/media/thumbnail.h"
#include "tools/play/play_view.h"

namespace {

constexpr long SIZE_DEFAULT = 128;
constexpr long SIZE_LARGEST = 4096;
// Frames are looked through for one that is not a single colour (a fade
// from black, a blank title card) only up to this many pixels in all, so a
// long file of empty frames still gives its thumbnail at once: a thousand
// frames of 320 x 200.
constexpr int64_t SCAN_PIXELS_MAX = int64_t{1000} * 320 * 200;

int fail(const std::string& message) {
    std::fprintf(stderr, "flitool thumbnail: %s\n", message.c_str());
    return 1;
}

// Closes the reader and frees its picture however the command ends.
struct OpenAnimation {
    FlicReader reader{};
    FlicPicture* picture = nullptr;
    bool open = false;
    ~OpenAnimation() {
        flic_picture_free(picture);
        if (open) flic_close(&reader);
    }
};

std::array<uint8_t, 768> shown_palette(const FlicPicture& picture, FlicVariant variant) {
    std::array<uint8_t, 768> palette{};
    flic_palette_rgb(picture.color_map, variant, palette.data());
    return palette;
}

// The frame chosen: the reader's own picture, or a copy of the first frame
// when later ones were read in search of a better one and found none.
struct ChosenFrame {
    const uint8_t* pixels = nullptr;
    std::vector<uint8_t> first;
    std::array<uint8_t, 768> palette{};
};

// The first frame in play order that is not all one colour, or the first
// frame when none is found; false with the reader's message when a frame
// before the one chosen cannot be read. Most files stop at the first frame.
bool choose_frame(const std::string& path, OpenAnimation& animation, ChosenFrame* chosen,
                  std::string* error) {
    const FlicInfo& info = animation.reader.info;
    const int64_t pixel_count = int64_t{info.width} * info.height;
    const uint8_t* pixels = animation.picture->canvas.pixels;
    int64_t scanned = 0;
    for (int32_t frame = 0; frame < info.frames; ++frame) {
        if (const ErrCode code = flic_read_frame(&animation.reader, animation.picture); code != ERR_OK) {
            *error = path + ": " + flic_error_text(code);
            return false;
        }
        const std::array<uint8_t, 768> palette = shown_palette(*animation.picture, info.variant);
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
    if (info.frames <= 0) {
        *error = path + ": " + flic_error_text(ERR_DAMAGED);
        return false;
    }
    return true;
}

}  // namespace

int flitool_thumbnail(int argc, char** argv) {
    static constexpr CommandOption OPTIONS[] = {{"-s", "SIZE"}, {"--size", "SIZE"}};
    CommandLine line;
    if (const int status = command_line_read(argc, argv, OPTIONS, &line); status >= 0) return status;
    if (line.names.size() != 2) return command_usage_error("thumbnail", "give one animation and an output");
    if (line.has("-s") && line.has("--size"))
        return command_usage_error("thumbnail", "give -s or --size once");
    long size = SIZE_DEFAULT;
    if (line.has("-s") || line.has("--size")) {
        const std::string& text = line.value(line.has("-s") ? "-s" : "--size");
        char* end = nullptr;
        size = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0' || size < 1 || size > SIZE_LARGEST)
            return command_usage_error("thumbnail", "-s takes a whole number of pixels from 1 to 4096");
    }
    const std::string& input = line.names[0];
    const std::string& output = line.names[1];
    if (std::string clash = output_replaces_input(output, {input}); !clash.empty()) return fail(clash);

    OpenAnimation animation;
    if (const ErrCode code = flic_open(input.c_str(), &animation.reader); code != ERR_OK)
        return fail(input + ": " + flic_error_text(code));
    animation.open = true;
    const FlicInfo& info = animation.reader.info;
    if (flic_picture_alloc(&info, &animation.picture) != ERR_OK)
        return fail(input + ": " + flic_error_text(ERR_NO_MEMORY));
    ChosenFrame chosen;
    std::string error;
    if (!choose_frame(input, animation, &chosen, &error)) return fail(error);

    const ViewSize shown = play_view_shown_size(info, PixelAspect::FILE_DEFAULT);
    const Picture thumbnail =
        thumbnail_picture(chosen.pixels, info.width, info.height, chosen.palette.data(),
                          thumbnail_size(shown.width, shown.height, static_cast<int32_t>(size)));
    ReplacingOutput written(output);
    if (!written.ready()) return fail(written.error());
    std::FILE* stream = written.stream();
    if (stream == nullptr) return fail(output + ": cannot write");
    if (!thumbnail_write_png(stream, thumbnail, &error)) return fail(output + ": " + error);
    if (!written.commit()) return fail(written.error());
    return 0;
}
