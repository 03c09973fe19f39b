// flitool make: an FLI animation from PNG frames or from an animated GIF.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "anim/errors.h"
#include "anim/fli_format.h"
#include "anim/play.h"
#include "anim/screen.h"
#include "animwrite/create.h"
#include "tools/commands/command_table.h"
#include "tools/commands/screen_owner.h"
#include "tools/media/input_frames.h"
#include "tools/media/palette_quantize.h"
#include "tools/media/replacing_output.h"

namespace {

constexpr int16_t DEFAULT_SPEED = 5;
// Players that hold speed x 65 clock units in a signed 16-bit number would
// wrap a larger speed round to no wait at all, so files stay below it.
constexpr long MAX_SPEED = INT16_MAX / CLOCK_UNITS_PER_SPEED;
constexpr int32_t MAX_FRAMES = UINT16_MAX;  // the header counts frames in 16 bits

struct MakeOptions {
    int16_t speed = DEFAULT_SPEED;
    bool fit = false;
    bool dither = false;
    std::string output;
    std::vector<std::string> inputs;
};

int fail(const std::string& message) {
    std::fprintf(stderr, "flitool make: %s\n", message.c_str());
    return 1;
}

// 0 when the options are good, else the exit status after the message.
int parse_options(int argc, char** argv, MakeOptions* options) {
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strcmp(argument, "--fit") == 0) {
            options->fit = true;
        } else if (std::strcmp(argument, "--dither") == 0) {
            options->dither = true;
        } else if (std::strcmp(argument, "--speed") == 0) {
            char* end = nullptr;
            const long speed = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : -1;
            if (i + 1 >= argc || end == argv[i + 1] || *end != '\0' || speed < 0 || speed > MAX_SPEED) {
                std::fprintf(stderr, "flitool make: --speed takes a whole number from 0 to %ld\n", MAX_SPEED);
                return 2;
            }
            options->speed = static_cast<int16_t>(speed);
            ++i;
        } else if (argument[0] == '-' && argument[1] == '-') {
            std::fprintf(stderr, "flitool make: unknown option %s\n", argument);
            return 2;
        } else if (options->output.empty()) {
            options->output = argument;
        } else {
            options->inputs.emplace_back(argument);
        }
    }
    if (options->inputs.empty()) {
        std::fprintf(stderr, "usage: flitool make [--speed N] [--fit] [--dither] OUT.fli INPUT...\n");
        return 2;
    }
    return 0;
}

std::array<uint8_t, 768> palette_in_6bit(const Picture& picture) {
    std::array<uint8_t, 768> levels{};
    for (size_t i = 0; i < 768; ++i) levels[i] = level_reduce_6bit(picture.palette[i]);
    return levels;
}

// Frames of up to this many bytes in all are decoded only once.
constexpr size_t FRAME_MEMORY_BYTES = size_t{256} << 20;

// What the first look at every frame tells: how many there are, and whether
// they all index one palette that can be used as it stands.
struct FrameSurvey {
    int32_t frames = 0;
    bool shared_palette = true;
    std::array<uint8_t, 768> palette{};  // 6-bit levels when shared
};

// Looks at every frame once; when they do not all share one palette, makes
// one for them all. Colours are counted only from the first frame that
// shows the palette is not shared; the frames before it are counted after.
bool survey_frames(InputFrames* inputs, AnimationQuantizer* quantizer, FrameSurvey* survey,
                   std::string* error) {
    int32_t first_counted = 0;
    const bool read = inputs->read(
        [&](const Picture& frame) {
            if (++survey->frames > MAX_FRAMES) {
                *error = "more than " + std::to_string(MAX_FRAMES) + " frames";
                return false;
            }
            if (!frame.indexed) {
                survey->shared_palette = false;
            } else if (survey->frames == 1) {
                survey->palette = palette_in_6bit(frame);
            } else if (survey->shared_palette && palette_in_6bit(frame) != survey->palette) {
                survey->shared_palette = false;
            }
            if (survey->shared_palette) return true;
            if (first_counted == 0) first_counted = survey->frames;
            return quantizer->add_frame(frame, error);
        },
        error);
    if (!read || !error->empty()) return false;
    if (first_counted > 1) {
        int32_t counted = 0;
        const bool caught_up = inputs->read_again(
            [&](const Picture& frame) {
                return ++counted < first_counted && quantizer->add_frame(frame, error);
            },
            error);
        if (!caught_up || !error->empty()) return false;
    }
    return survey->shared_palette || quantizer->make_palette(error);
}

// Writes the frames to a new file beside the output, which takes the
// output's name only when the whole animation is written.
int write_animation(const MakeOptions& options, InputFrames* inputs, AnimationQuantizer* quantizer,
                    const FrameSurvey& survey) {
    const std::array<uint8_t, 768>& palette =
        survey.shared_palette ? survey.palette : quantizer->palette_6bit();
    ReplacingOutput output(options.output);
    // The library's text for a file that cannot be made, and the host's reason.
    if (!output.ready()) return fail(std::string(anim_error_text(ERR_CREATE)) + ": " + output.error());
    FliHeader header{};
    const FileHandle handle = file_adopt(dup(output.fd()));
    if (handle == 0) return fail(options.output + ": " + anim_error_text(ERR_CREATE));
    struct HandleCloser {
        FileHandle handle;
        ~HandleCloser() { file_close(handle); }
    } closer{handle};
    const ErrCode begun = anim_begin(handle, &header, options.speed);
    if (begun < 0) return fail(options.output + ": " + anim_error_text(begun) + output.short_write_reason());

    ScreenOwner current(screen_alloc_full()), previous(screen_alloc_full()), spare(screen_alloc_full());
    ErrCode result = current && previous && spare ? ERR_OK : ERR_NO_MEMORY;
    int32_t written = 0;
    std::string error;
    const auto encode = [&](const Picture& frame) {
        if (written == survey.frames) return false;
        if (survey.shared_palette) {
            std::memcpy(current->pixels, frame.indices.data(), FLI_PIXEL_BYTES);
        } else {
            quantizer->remap(frame, options.dither, current->pixels);
        }
        std::memcpy(current->color_map, palette.data(), FLI_COLOR_MAP_BYTES);
        result = anim_write_next(handle, &header, current.get(), written == 0 ? nullptr : previous.get());
        screen_copy(current.get(), previous.get());
        ++written;
        return result == ERR_OK;
    };
    // A failed read leaves its reason in `error`; a failed write, in `result`.
    const bool read = result == ERR_OK && inputs->read_again(encode, &error);
    if (read && result == ERR_OK && written != survey.frames)
        error = "the input files changed while they were read";
    if (result == ERR_OK && error.empty()) result = anim_finish(handle, &header, previous.get(), spare.get());
    if (!error.empty()) return fail(error);
    if (result < 0)
        return fail(options.output + ": " + anim_error_text(result) + output.short_write_reason());
    if (!output.commit()) return fail(output.error());
    return 0;
}

}  // namespace

int flitool_make(int argc, char** argv) {
    MakeOptions options;
    if (const int status = parse_options(argc, argv, &options); status != 0) return status;
    InputFrames inputs(options.inputs, FLI_WIDTH, FLI_HEIGHT, options.fit, FRAME_MEMORY_BYTES);
    AnimationQuantizer quantizer;
    FrameSurvey survey;
    std::string error;
    if (!survey_frames(&inputs, &quantizer, &survey, &error)) return fail(error);
    return write_animation(options, &inputs, &quantizer, survey);
}
