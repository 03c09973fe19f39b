// flitool make: an FLI animation from PNG or JPEG frames or from an
// animated GIF.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
#include "anim/reader.h"
#include "anim/screen.h"
#include "animwrite/create.h"
#include "pcsvc/file_services.h"
#include "tools/commands/command_line.h"
#include "tools/commands/command_table.h"
#include "tools/commands/progress_line.h"
#include "tools/commands/screen_owner.h"
#include "tools/media/file_identity.h"
#include "tools/media/frame_delays.h"
#include "tools/media/input_frames.h"
#include "tools/media/palette_quantize.h"
#include "tools/media/replacing_output.h"

namespace {

constexpr int16_t DEFAULT_SPEED = 5;
// Players that hold speed x 65 clock units in a signed 16-bit number would
// wrap a larger speed round to no wait at all, so files stay below it.
constexpr long MAX_SPEED = INT16_MAX / CLOCK_UNITS_PER_SPEED;
constexpr int32_t MAX_FRAMES = UINT16_MAX;  // the header counts frames in 16 bits
// Frames of up to this many bytes in all are decoded only once.
constexpr size_t FRAME_MEMORY_BYTES = size_t{256} << 20;

struct MakeOptions {
    int16_t speed = DEFAULT_SPEED;
    bool speed_given = false;
    FrameShape shape{FLI_WIDTH, FLI_HEIGHT, false, PixelAspect::SCREEN};
    bool dither = false;
    bool force = false;
    std::string output;
    std::vector<std::string> inputs;
};

int fail(const std::string& message) {
    std::fprintf(stderr, "flitool make: %s\n", message.c_str());
    return 1;
}

// -1 when the options are good, else the exit status after the message.
int parse_options(int argc, char** argv, MakeOptions* options) {
    static constexpr CommandOption OPTIONS[] = {{"--speed", "N"},
                                                {"--fit", nullptr},
                                                {"--pixel-aspect", "crt|square"},
                                                {"--dither", nullptr},
                                                {"--force", nullptr}};
    CommandLine line;
    if (const int status = command_line_read(argc, argv, OPTIONS, &line); status >= 0) return status;
    if (line.has("--speed")) {
        const std::string& text = line.value("--speed");
        char* end = nullptr;
        const long speed = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0' || speed < 0 || speed > MAX_SPEED) {
            return command_usage_error("make",
                                       "--speed takes a whole number from 0 to " + std::to_string(MAX_SPEED));
        }
        options->speed = static_cast<int16_t>(speed);
        options->speed_given = true;
    }
    if (line.has("--pixel-aspect")) {
        const std::string& aspect = line.value("--pixel-aspect");
        if (aspect != "crt" && aspect != "square") {
            return command_usage_error("make", "--pixel-aspect is crt or square");
        }
        options->shape.aspect = aspect == "square" ? PixelAspect::SQUARE : PixelAspect::SCREEN;
    }
    options->shape.fit = line.has("--fit");
    options->dither = line.has("--dither");
    options->force = line.has("--force");
    if (line.names.size() < 2)
        return command_usage_error("make", "give the output file and at least one input");
    options->output = line.names[0];
    options->inputs.assign(line.names.begin() + 1, line.names.end());
    return -1;
}

bool is_fli_file(const std::string& path) {
    FliHeader header;
    const int16_t opened = anim_open(path.c_str(), &header);
    if (opened < 0) return false;
    file_close(static_cast<FileHandle>(opened));
    return true;
}

// "" when the output may be written; otherwise why not. An output that is
// an input, or an existing file that is not an animation (most often the
// first input, when the output name was forgotten), is kept.
std::string output_refusal(const MakeOptions& options) {
    if (std::string clash = output_replaces_input(options.output, options.inputs); !clash.empty())
        return clash;
    struct stat existing {};
    if (!options.force && stat(options.output.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
        !is_fli_file(options.output)) {
        return options.output +
               ": exists and is not an FLI file; name the output first, or give --force to replace it";
    }
    return "";
}

std::array<uint8_t, 768> palette_in_6bit(const Picture& picture) {
    std::array<uint8_t, 768> levels{};
    for (size_t i = 0; i < 768; ++i) levels[i] = level_reduce_6bit(picture.palette[i]);
    return levels;
}

// What the first look at every frame tells: how many there are, whether
// they all index one palette that can be used as it stands, and how long an
// animated GIF shows each.
struct FrameSurvey {
    int32_t frames = 0;
    bool shared_palette = true;
    std::array<uint8_t, 768> palette{};  // 6-bit levels when shared
    std::vector<int32_t> delays_cs;      // empty for still pictures
};

// Looks at every frame once; when they do not all share one palette, makes
// one for them all. Colours are counted only from the first frame that
// shows the palette is not shared; the frames before it are counted after.
bool survey_frames(InputFrames* inputs, AnimationQuantizer* quantizer, FrameSurvey* survey,
                   ProgressLine* progress, std::string* error) {
    int32_t first_counted = 0;
    const bool read = inputs->read(
        [&](const Picture& frame) {
            progress->read_one();
            if (++survey->frames > MAX_FRAMES) {
                *error = "more than " + std::to_string(MAX_FRAMES) + " frames";
                return false;
            }
            if (frame.delay_cs >= 0) survey->delays_cs.push_back(frame.delay_cs);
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

// The speed and the frames each picture takes: an animated GIF keeps its
// own timing unless --speed is given.
DelayTiming choose_timing(const MakeOptions& options, const FrameSurvey& survey) {
    if (options.speed_given || survey.delays_cs.size() != static_cast<size_t>(survey.frames)) {
        DelayTiming timing;
        timing.speed = options.speed;
        timing.repeats.assign(static_cast<size_t>(survey.frames), 1);
        timing.frames = survey.frames;
        return timing;
    }
    return timing_from_delays(survey.delays_cs, MAX_SPEED);
}

void print_timing_note(const std::string& output, const FrameSurvey& survey, const DelayTiming& timing) {
    if (timing.frames == survey.frames) return;
    std::printf(
        "%s: frame delays kept at speed %d by showing pictures for 1 to %d frames; largest timing error %.1f "
        "ms\n",
        output.c_str(), timing.speed, *std::max_element(timing.repeats.begin(), timing.repeats.end()),
        timing.largest_error_seconds * 1000);
}

// Writes the frames to a new file beside the output, which takes the
// output's name only when the whole animation is written. "" when it is, or
// why not.
std::string write_animation(const MakeOptions& options, InputFrames* inputs, AnimationQuantizer* quantizer,
                            const FrameSurvey& survey, const DelayTiming& timing, ProgressLine* progress) {
    const std::array<uint8_t, 768>& palette =
        survey.shared_palette ? survey.palette : quantizer->palette_6bit();
    ReplacingOutput output(options.output);
    // The library's text for a file that cannot be made, and the host's reason.
    if (!output.ready()) return std::string(anim_error_text(ERR_CREATE)) + ": " + output.error();
    FliHeader header{};
    const FileHandle handle = file_adopt(dup(output.fd()));
    if (handle == 0) return options.output + ": " + anim_error_text(ERR_CREATE);
    struct HandleCloser {
        FileHandle handle;
        ~HandleCloser() { file_close(handle); }
    } closer{handle};
    const ErrCode begun = anim_begin(handle, &header, timing.speed);
    if (begun < 0) return options.output + ": " + anim_error_text(begun) + output.short_write_reason();

    ScreenOwner current(screen_alloc_full()), previous(screen_alloc_full()), spare(screen_alloc_full());
    ErrCode result = current && previous && spare ? ERR_OK : ERR_NO_MEMORY;
    int32_t pictures = 0, written = 0;
    std::string error;
    progress->start_writing(timing.frames);
    const auto encode = [&](const Picture& frame) {
        if (pictures == survey.frames) return false;
        if (survey.shared_palette) {
            std::memcpy(current->pixels, frame.indices.data(), FLI_PIXEL_BYTES);
        } else {
            quantizer->remap(frame, options.dither, current->pixels);
        }
        std::memcpy(current->color_map, palette.data(), FLI_COLOR_MAP_BYTES);
        // A picture shown for longer is the same frame again.
        for (int32_t repeat = 0; repeat < timing.repeats[static_cast<size_t>(pictures)] && result == ERR_OK;
             ++repeat) {
            result = anim_write_next(handle, &header, current.get(), written == 0 ? nullptr : previous.get());
            screen_copy(current.get(), previous.get());
            ++written;
            progress->wrote_one();
        }
        ++pictures;
        return result == ERR_OK;
    };
    // A failed read leaves its reason in `error`; a failed write, in `result`.
    const bool read = result == ERR_OK && inputs->read_again(encode, &error);
    if (read && result == ERR_OK && pictures != survey.frames)
        error = "the input files changed while they were read";
    if (result == ERR_OK && error.empty()) result = anim_finish(handle, &header, previous.get(), spare.get());
    if (!error.empty()) return error;
    if (result < 0) return options.output + ": " + anim_error_text(result) + output.short_write_reason();
    if (!output.commit()) return output.error();
    return "";
}

void print_summary(const std::string& output, const DelayTiming& timing) {
    struct stat made {};
    const long long bytes = stat(output.c_str(), &made) == 0 ? static_cast<long long>(made.st_size) : 0;
    std::printf("%s: %lld frames, %.1f s a pass, %lld bytes\n", output.c_str(),
                static_cast<long long>(timing.frames),
                static_cast<double>(timing.frames) * speed_frame_seconds(timing.speed), bytes);
}

}  // namespace

int flitool_make(int argc, char** argv) {
    MakeOptions options;
    if (const int status = parse_options(argc, argv, &options); status >= 0) return status;
    if (const std::string refusal = output_refusal(options); !refusal.empty()) return fail(refusal);
    InputFrames inputs(options.inputs, options.shape, FRAME_MEMORY_BYTES);
    AnimationQuantizer quantizer;
    FrameSurvey survey;
    DelayTiming timing;
    std::string error;
    {
        // One picture file is one frame; a GIF's frames are counted as they come.
        const bool stills = options.inputs.size() > 1;
        ProgressLine progress("make", stills ? static_cast<int64_t>(options.inputs.size()) : 0);
        if (survey_frames(&inputs, &quantizer, &survey, &progress, &error)) {
            timing = choose_timing(options, survey);
            if (timing.frames > MAX_FRAMES) {
                error = "the frame delays need " + std::to_string(timing.frames) + " frames, more than " +
                        std::to_string(MAX_FRAMES) + "; give --speed";
            } else {
                error = write_animation(options, &inputs, &quantizer, survey, timing, &progress);
            }
        }
    }
    // The progress line is gone before anything else is printed.
    if (!error.empty()) return fail(error);
    print_timing_note(options.output, survey, timing);
    print_summary(options.output, timing);
    return 0;
}
