// SPDX-License-Identifier: MIT
// flitool make: an FLI or FLC animation from PNG or JPEG frames or from an
// animated GIF.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "anim/errors.h"
#include "anim/fli_format.h"
#include "anim/flic_reader.h"
#include "anim/reader.h"
#include "anim/screen.h"
#include "animwrite/create.h"
#include "animwrite/flc_create.h"
#include "animwrite/pack.h"
#include "pcsvc/clock_units.h"
#include "pcsvc/file_services.h"
#include "tools/commands/command_line.h"
#include "tools/commands/command_table.h"
#include "tools/commands/progress_line.h"
#include "tools/commands/screen_owner.h"
#include "tools/media/file_identity.h"
#include "tools/media/frame_delays.h"
#include "tools/media/frame_pack_pool.h"
#include "tools/media/input_frames.h"
#include "tools/media/output_kind.h"
#include "tools/media/palette_quantize.h"
#include "tools/media/picture.h"
#include "tools/media/replacing_output.h"

namespace {

constexpr int16_t DEFAULT_SPEED = 5;
// Players that hold speed x 65 clock units in a signed 16-bit number would
// wrap a larger speed round to no wait at all, so files stay below it.
constexpr long MAX_SPEED = INT16_MAX / CLOCK_UNITS_PER_SPEED;
constexpr int32_t MAX_FRAMES = UINT16_MAX;  // the header counts frames in 16 bits
// FLC speeds are milliseconds. The default is near the FLI default's
// 69.75 ms; 0 is left out, as readers take it for a default of their own.
constexpr uint32_t DEFAULT_DELAY_MS = 70;
constexpr long MAX_DELAY_MS = 60000;
constexpr double MIN_FPS = 0.02, MAX_FPS = 1000;
constexpr long MAX_THREADS = 64;

// The output's name says which: NAME.flc (in any case) is an FLC file.
enum class MakeFormat { FLI, FLC };

struct MakeOptions {
    MakeFormat format = MakeFormat::FLI;
    int16_t speed = DEFAULT_SPEED;
    bool speed_given = false;
    uint32_t delay_ms = DEFAULT_DELAY_MS;
    bool delay_given = false;
    FrameShape shape{FLI_WIDTH, FLI_HEIGHT, false, PixelAspect::SCREEN};
    bool dither = false;
    bool force = false;
    int32_t threads = 0;  // 0: from the machine's cores
    std::string output;
    std::vector<std::string> inputs;
};

int fail(const std::string& message) {
    std::fprintf(stderr, "flitool make: %s\n", message.c_str());
    return 1;
}

bool ends_with_flc(const std::string& name) {
    if (name.size() < 4) return false;
    std::string extension = name.substr(name.size() - 4);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".flc";
}

// A whole number in [low, high] that is all of `text`.
bool parse_whole(const std::string& text, long low, long high, long* value) {
    char* end = nullptr;
    errno = 0;
    *value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && errno == 0 && *value >= low && *value <= high;
}

// "WxH" with each side 1 to FLC_SIDE_MAX.
bool parse_size(const std::string& text, int32_t* width, int32_t* height) {
    const size_t x = text.find('x');
    long w = 0, h = 0;
    if (x == std::string::npos || !parse_whole(text.substr(0, x), 1, FLC_SIDE_MAX, &w) ||
        !parse_whole(text.substr(x + 1), 1, FLC_SIDE_MAX, &h)) {
        return false;
    }
    *width = static_cast<int32_t>(w), *height = static_cast<int32_t>(h);
    return true;
}

// The FLC options: speed in milliseconds and the frame size, which is the
// pictures' own unless --size gives one. Pixels are square.
int parse_flc_options(const CommandLine& line, MakeOptions* options) {
    if (line.has("--speed"))
        return command_usage_error("make", "--speed is for FLI files; an FLC file takes --delay-ms or --fps");
    if (line.has("--pixel-aspect"))
        return command_usage_error("make",
                                   "--pixel-aspect is for FLI files; an FLC file's pixels are square");
    if (line.has("--delay-ms") && line.has("--fps"))
        return command_usage_error("make", "give --delay-ms or --fps, not both");
    if (line.has("--delay-ms")) {
        long delay = 0;
        if (!parse_whole(line.value("--delay-ms"), 1, MAX_DELAY_MS, &delay)) {
            return command_usage_error(
                "make", "--delay-ms takes a whole number from 1 to " + std::to_string(MAX_DELAY_MS));
        }
        options->delay_ms = static_cast<uint32_t>(delay);
        options->delay_given = true;
    }
    if (line.has("--fps")) {
        const std::string& text = line.value("--fps");
        char* end = nullptr;
        const double fps = std::strtod(text.c_str(), &end);
        if (text.empty() || *end != '\0' || !(fps >= MIN_FPS && fps <= MAX_FPS))
            return command_usage_error("make", "--fps takes a number from 0.02 to 1000");
        options->delay_ms = static_cast<uint32_t>(std::max(1L, std::lround(1000 / fps)));
        options->delay_given = true;
    }
    options->shape = {0, 0, line.has("--fit"), PixelAspect::SQUARE, PaletteLevels::EIGHT_BIT};
    if (line.has("--size") &&
        !parse_size(line.value("--size"), &options->shape.width, &options->shape.height)) {
        return command_usage_error("make", "--size takes WIDTHxHEIGHT such as 640x480, each side 1 to " +
                                               std::to_string(FLC_SIDE_MAX));
    }
    return -1;
}

int parse_fli_options(const CommandLine& line, MakeOptions* options) {
    for (const char* flc_only : {"--delay-ms", "--fps", "--size"}) {
        if (line.has(flc_only)) {
            return command_usage_error("make", std::string(flc_only) +
                                                   " is for FLC files (OUT.flc); an FLI file is 320 x 200 "
                                                   "and takes --speed");
        }
    }
    if (line.has("--speed")) {
        long speed = 0;
        if (!parse_whole(line.value("--speed"), 0, MAX_SPEED, &speed)) {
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
    return -1;
}

// -1 when the options are good, else the exit status after the message.
int parse_options(int argc, char** argv, MakeOptions* options) {
    static constexpr CommandOption OPTIONS[] = {
        {"--speed", "N"},      {"--delay-ms", "N"},  {"--fps", "F"},
        {"--size", "WxH"},     {"--fit", nullptr},   {"--pixel-aspect", "crt|square"},
        {"--dither", nullptr}, {"--force", nullptr}, {"--threads", "N"}};
    CommandLine line;
    if (const int status = command_line_read(argc, argv, OPTIONS, &line); status >= 0) return status;
    if (line.names.size() < 2)
        return command_usage_error("make", "give the output file and at least one input");
    options->output = line.names[0];
    options->inputs.assign(line.names.begin() + 1, line.names.end());
    options->format = ends_with_flc(options->output) ? MakeFormat::FLC : MakeFormat::FLI;
    const int status = options->format == MakeFormat::FLC ? parse_flc_options(line, options)
                                                          : parse_fli_options(line, options);
    options->dither = line.has("--dither");
    options->force = line.has("--force");
    if (status < 0 && line.has("--threads")) {
        long threads = 0;
        if (!parse_whole(line.value("--threads"), 1, MAX_THREADS, &threads))
            return command_usage_error(
                "make", "--threads takes a whole number from 1 to " + std::to_string(MAX_THREADS));
        options->threads = static_cast<int32_t>(threads);
    }
    return status;
}

// "" when the output may be written; otherwise why not. An output that is
// an input, or an existing file that is not an animation (most often the
// first input, when the output name was forgotten), is kept.
std::string output_refusal(const MakeOptions& options) {
    if (std::string clash = output_replaces_input(options.output, options.inputs); !clash.empty())
        return clash;
    const OutputKind kind = options.format == MakeFormat::FLC ? OutputKind::FLIC : OutputKind::FLI;
    return existing_output_refusal(options.output, kind, options.force);
}

// The palette in the levels the file stores: 6 bits for FLI, 8 for FLC.
ColorMap palette_in_levels(const Picture& picture, MakeFormat format) {
    if (format == MakeFormat::FLC) return picture.palette;
    ColorMap levels{};
    for (size_t i = 0; i < 768; ++i) levels[i] = level_reduce_6bit(picture.palette[i]);
    return levels;
}

// What the first look at every frame tells: how many there are and their
// size, whether they all index one palette that can be used as it stands,
// and how long an animated GIF shows each.
struct FrameSurvey {
    MakeFormat format = MakeFormat::FLI;
    int32_t frames = 0;
    int32_t width = 0, height = 0;
    bool shared_palette = true;
    ColorMap palette{};              // in the file's levels when shared
    std::vector<int32_t> delays_cs;  // empty for still pictures
};

// A frame read again must be what the survey saw: an input rewritten in
// the meantime could have another size or lose its palette.
bool frame_fits_survey(const Picture& frame, const FrameSurvey& survey) {
    if (frame.width != survey.width || frame.height != survey.height) return false;
    return !survey.shared_palette ||
           (frame.indexed && palette_in_levels(frame, survey.format) == survey.palette);
}

// Takes the next frame; false stops the reading.
using FrameVisit = std::function<bool(const Picture&)>;
// Reads the inputs once for `visit`; false with a reason in `error` when a
// read fails.
using FrameFeed = std::function<bool(const FrameVisit& visit, std::string* error)>;

// The frames in order, read again for the second pass: with their colours
// when the quantizer maps them, else their entries alone.
bool read_inputs(const MakeOptions& options, const FrameSurvey& survey, const FrameVisit& visit,
                 std::string* error) {
    return for_each_input_frame(options.inputs, options.shape, visit, error,
                                survey.shared_palette ? IndexedRead::ENTRIES : IndexedRead::WITH_RGB);
}

// The quantizer counts colours; a picture read for its entries alone gets
// them first.
bool count_colors(AnimationQuantizer* quantizer, const Picture& frame, std::string* error) {
    if (!frame.indexed || !frame.rgb.empty()) return quantizer->add_frame(frame, error);
    Picture coloured = frame;
    picture_fill_rgb(&coloured);
    return quantizer->add_frame(coloured, error);
}

// Looks at every frame once, handing each to `shared` while all so far index
// one palette; when they turn out not to share one, makes one for them all.
// Colours are counted only from the first frame that shows the palette is
// not shared; the frames before it are counted after, read again.
bool survey_frames(const MakeOptions& options, AnimationQuantizer* quantizer, FrameSurvey* survey,
                   ProgressLine* progress, const FrameVisit& shared, std::string* error) {
    int32_t first_counted = 0;
    survey->format = options.format;
    const bool read = for_each_input_frame(
        options.inputs, options.shape,
        [&](const Picture& frame) {
            progress->read_one();
            if (++survey->frames > MAX_FRAMES) {
                *error = "more than " + std::to_string(MAX_FRAMES) + " frames";
                return false;
            }
            if (survey->frames == 1) {
                survey->width = frame.width, survey->height = frame.height;
                if (options.format == MakeFormat::FLC &&
                    (frame.width > FLC_SIDE_MAX || frame.height > FLC_SIDE_MAX)) {
                    *error = options.inputs[0] + ": " + std::to_string(frame.width) + "x" +
                             std::to_string(frame.height) + ", larger than an FLC file's " +
                             std::to_string(FLC_SIDE_MAX) + " x " + std::to_string(FLC_SIDE_MAX) +
                             " (--size WxH with --fit scales it)";
                    return false;
                }
            }
            if (frame.delay_cs >= 0) survey->delays_cs.push_back(frame.delay_cs);
            if (!frame.indexed) {
                survey->shared_palette = false;
            } else if (survey->frames == 1) {
                survey->palette = palette_in_levels(frame, options.format);
            } else if (survey->shared_palette &&
                       palette_in_levels(frame, options.format) != survey->palette) {
                survey->shared_palette = false;
            }
            if (survey->shared_palette) return shared(frame);
            if (first_counted == 0) first_counted = survey->frames;
            return count_colors(quantizer, frame, error);
        },
        error, IndexedRead::ENTRIES);
    if (!read || !error->empty()) return false;
    if (first_counted > 1) {
        int32_t counted = 0;
        const bool caught_up = read_inputs(
            options, *survey,
            [&](const Picture& frame) {
                return ++counted < first_counted && quantizer->add_frame(frame, error);
            },
            error);
        if (!caught_up || !error->empty()) return false;
    }
    return survey->shared_palette || quantizer->make_palette(error);
}

// Every frame's palette: the one they share, or the one made for them.
const ColorMap& file_palette(const FrameSurvey& survey, const AnimationQuantizer& quantizer) {
    return survey.shared_palette ? survey.palette : quantizer.palette();
}

bool has_gif_delays(const FrameSurvey& survey) {
    return survey.delays_cs.size() == static_cast<size_t>(survey.frames);
}

// The speed and the frames each picture takes: an animated GIF keeps its
// own timing unless --speed is given.
DelayTiming choose_timing(const MakeOptions& options, const FrameSurvey& survey) {
    if (options.speed_given || !has_gif_delays(survey)) {
        DelayTiming timing;
        timing.speed = options.speed;
        timing.repeats.assign(static_cast<size_t>(survey.frames), 1);
        timing.frames = survey.frames;
        return timing;
    }
    return timing_from_delays(survey.delays_cs, MAX_SPEED);
}

int32_t most_repeats(const DelayTiming& timing) {
    return *std::max_element(timing.repeats.begin(), timing.repeats.end());
}

// Tells how the GIF's timing was kept when pictures are repeated or a delay is
// off by more than a hundredth of itself.
void print_timing_note(const MakeOptions& options, const FrameSurvey& survey, const DelayTiming& timing) {
    if (options.speed_given || !has_gif_delays(survey)) return;
    const double interval = speed_frame_seconds(timing.speed);
    const double error = largest_relative_error(survey.delays_cs, timing, interval);
    const bool repeated = timing.frames != survey.frames;
    if (!repeated && error <= 0.01) return;
    double gif_seconds = 0;
    for (const int32_t delay : survey.delays_cs) gif_seconds += gif_shown_delay_cs(delay) / 100.0;
    char how[64];
    if (repeated) {
        std::snprintf(how, sizeof how, "by showing pictures for 1 to %d frames", most_repeats(timing));
    } else {
        std::snprintf(how, sizeof how, "(%.1f ms a frame)", interval * 1000);
    }
    std::printf(
        "%s: frame delays kept at speed %d %s; largest timing error %.1f ms, %.1f%% of a delay; a pass "
        "lasts %.2f s against the GIF's %.2f s\n",
        options.output.c_str(), timing.speed, how, timing.largest_error_seconds * 1000, error * 100,
        static_cast<double>(timing.frames) * interval, gif_seconds);
}

// An FLC file has one speed: an animated GIF's delays are kept exactly by a
// speed that divides them all, each picture repeated for its delay; when that
// takes too many frames, every picture gets the most common delay. --delay-ms
// or --fps sets the speed instead.
DelayTiming choose_flc_timing(const MakeOptions& options, const FrameSurvey& survey) {
    DelayTiming timing;
    if (!options.delay_given && has_gif_delays(survey)) {
        timing = timing_from_delays_ms(survey.delays_cs, MAX_DELAY_MS);
        if (timing.frames <= MAX_FRAMES) return timing;
    }
    timing.speed = options.delay_given || !has_gif_delays(survey)
                       ? static_cast<int32_t>(options.delay_ms)
                       : most_common_delay_cs(survey.delays_cs) * 10;
    timing.repeats.assign(static_cast<size_t>(survey.frames), 1);
    timing.frames = survey.frames;
    return timing;
}

void print_delay_note(const MakeOptions& options, const FrameSurvey& survey, const DelayTiming& timing) {
    if (options.delay_given || !has_gif_delays(survey)) return;
    int32_t shortest = INT32_MAX, longest = 0;
    for (const int32_t delay : survey.delays_cs) {
        shortest = std::min(shortest, gif_shown_delay_cs(delay));
        longest = std::max(longest, gif_shown_delay_cs(delay));
    }
    if (shortest == longest) return;
    if (timing.frames != survey.frames) {
        std::printf(
            "%s: frame delays of %d to %d ms kept at %d ms a frame by showing pictures for 1 to %d "
            "frames\n",
            options.output.c_str(), shortest * 10, longest * 10, timing.speed, most_repeats(timing));
        return;
    }
    std::printf(
        "%s: frame delays of %d to %d ms all shown for %d ms, the most common, as keeping them takes more "
        "than %d frames; --delay-ms sets another\n",
        options.output.c_str(), shortest * 10, longest * 10, timing.speed, MAX_FRAMES);
}

// Writes the frames that `feed` gives to a new file beside the output, which
// takes the output's name only when all `frames` pictures are written. ""
// when they are, or why not.
std::string write_animation(const MakeOptions& options, const FrameFeed& feed, AnimationQuantizer* quantizer,
                            const FrameSurvey& survey, int32_t frames, const DelayTiming& timing,
                            ProgressLine* progress) {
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
    const ErrCode begun = anim_begin(handle, &header, static_cast<int16_t>(timing.speed));
    if (begun < 0) return options.output + ": " + anim_error_text(begun) + output.short_write_reason();

    ScreenOwner current(screen_alloc_full()), spare(screen_alloc_full());
    ErrCode result = current && spare ? ERR_OK : ERR_NO_MEMORY;
    const auto pack = [](uint8_t* record, const uint8_t* previous_pixels, const uint8_t* previous_map,
                         const uint8_t* pixels, const uint8_t* map) {
        return pack_frame(record, previous_pixels, previous_map, pixels, map,
                          previous_pixels == nullptr ? FLI_BRUN : FLI_LC);
    };
    const auto write = [&](const uint8_t* record, uint32_t length) {
        result = anim_write_record(handle, &header, record, length, 1);
        progress->wrote_one();
        return result == ERR_OK;
    };
    FramePackPool pool(pack_thread_count(options.threads, FLI_PIXEL_BYTES, FRAME_BUF_SIZE), FLI_PIXEL_BYTES,
                       FRAME_BUF_SIZE, pack, write);
    int32_t pictures = 0;
    std::string error;
    progress->start_writing(timing.frames);
    const auto encode = [&](const Picture& frame) {
        if (pictures == frames || !frame_fits_survey(frame, survey)) return false;
        if (survey.shared_palette) {
            std::memcpy(current->pixels, frame.indices.data(), FLI_PIXEL_BYTES);
        } else {
            quantizer->remap(frame, options.dither, current->pixels);
        }
        const ColorMap& palette = file_palette(survey, *quantizer);
        std::memcpy(current->color_map, palette.data(), FLI_COLOR_MAP_BYTES);
        // A picture shown for longer is the same frame again.
        bool submitted = true;
        for (int32_t repeat = 0; repeat < timing.repeats[static_cast<size_t>(pictures)] && submitted;
             ++repeat) {
            std::memcpy(pool.next_pixels(), current->pixels, FLI_PIXEL_BYTES);
            std::memcpy(pool.next_map(), current->color_map, FLI_COLOR_MAP_BYTES);
            submitted = pool.submit();
        }
        ++pictures;
        return submitted;
    };
    // A failed read leaves its reason in `error`; a failed write, in `result`.
    const bool read = result == ERR_OK && feed(encode, &error);
    // Once every record is in, the writing thread is done with the file and
    // with `result`.
    pool.finish();
    if (read && result == ERR_OK && pictures != frames)
        error = "the input files changed while they were read";
    if (result == ERR_OK && error.empty()) result = anim_finish(handle, &header, current.get(), spare.get());
    if (!error.empty()) return error;
    if (result < 0) return options.output + ": " + anim_error_text(result) + output.short_write_reason();
    if (!output.commit()) return output.error();
    return "";
}

// The FLC counterpart of write_animation, at the pictures' size with the
// palette in 8-bit levels. The writer starts at the first frame, once the
// survey has seen it and knows the size; `frames` pictures make
// `timing.frames` records.
std::string write_flc_animation(const MakeOptions& options, const FrameFeed& feed,
                                AnimationQuantizer* quantizer, const FrameSurvey& survey, int32_t frames,
                                const DelayTiming& timing, ProgressLine* progress) {
    ReplacingOutput output(options.output);
    if (!output.ready()) return std::string(anim_error_text(ERR_CREATE)) + ": " + output.error();
    // The writer opens its file by name. This name reaches the file just
    // made through its descriptor, whatever stands at its path meanwhile.
    const std::string made = "/proc/self/fd/" + std::to_string(output.fd());
    FlcWriter writer{};
    struct WriterRelease {
        FlcWriter* writer;
        ~WriterRelease() { flc_release(writer); }
    } release{&writer};
    const auto write_failure = [&](ErrCode code) {
        // The writer's own descriptor stopped at the end of what it wrote.
        lseek(output.fd(), 0, SEEK_END);
        return options.output + ": " + flic_error_text(code) + output.short_write_reason();
    };
    ErrCode result = ERR_OK;
    size_t picture_bytes = 0;
    // After the frames comes the ring frame, from the last picture to the first.
    int32_t records = 0;
    const auto write = [&](const uint8_t* record, uint32_t length) {
        const bool ring = records++ == timing.frames;
        result =
            ring ? flc_finish_with_ring(&writer, record, length) : flc_write_record(&writer, record, length);
        if (!ring) progress->wrote_one();
        return result == ERR_OK;
    };
    std::optional<FramePackPool> pool;
    std::vector<uint8_t> first_pixels, repeated_pixels;
    const auto start = [&] {
        const int32_t width = survey.width, height = survey.height;
        result = flc_create(made.c_str(), width, height, static_cast<uint32_t>(timing.speed), &writer);
        if (result < 0) return false;
        picture_bytes = static_cast<size_t>(width) * static_cast<size_t>(height);
        const auto record_bytes = static_cast<size_t>(flc_frame_buffer_bytes(width, height));
        const auto pack = [width, height](uint8_t* record, const uint8_t* previous_pixels,
                                          const uint8_t* previous_map, const uint8_t* pixels,
                                          const uint8_t* map) {
            return flc_pack_frame(record, previous_pixels, previous_map, pixels, map, width, height);
        };
        pool.emplace(pack_thread_count(options.threads, picture_bytes, record_bytes), picture_bytes,
                     record_bytes, pack, write);
        first_pixels.resize(picture_bytes);
        return true;
    };
    int32_t pictures = 0;
    std::string error;
    progress->start_writing(timing.frames);
    const auto encode = [&](const Picture& frame) {
        if (pictures == frames || !frame_fits_survey(frame, survey)) return false;
        if (pictures == 0 && !start()) return false;
        uint8_t* pixels = pool->next_pixels();
        if (survey.shared_palette) {
            std::memcpy(pixels, frame.indices.data(), picture_bytes);
        } else {
            quantizer->remap(frame, options.dither, pixels);
        }
        const ColorMap& palette = file_palette(survey, *quantizer);
        std::memcpy(pool->next_map(), palette.data(), FLI_COLOR_MAP_BYTES);
        if (pictures == 0) std::memcpy(first_pixels.data(), pixels, picture_bytes);
        // A picture shown for longer is the same frame again.
        const int32_t repeats = timing.repeats[static_cast<size_t>(pictures)];
        if (repeats > 1) repeated_pixels.assign(pixels, pixels + picture_bytes);
        ++pictures;
        bool submitted = pool->submit();
        for (int32_t repeat = 1; repeat < repeats && submitted; ++repeat) {
            std::memcpy(pool->next_pixels(), repeated_pixels.data(), picture_bytes);
            std::memcpy(pool->next_map(), palette.data(), FLI_COLOR_MAP_BYTES);
            submitted = pool->submit();
        }
        return submitted;
    };
    // A failed read leaves its reason in `error`; a failed write, in `result`.
    const bool read = feed(encode, &error);
    if (read && error.empty() && result == ERR_OK && pictures == frames) {
        std::memcpy(pool->next_pixels(), first_pixels.data(), picture_bytes);
        std::memcpy(pool->next_map(), file_palette(survey, *quantizer).data(), FLI_COLOR_MAP_BYTES);
        pool->submit();
    }
    // Once every record is in, the writing thread is done with the file and
    // with `result`.
    if (pool) pool->finish();
    if (read && result == ERR_OK && pictures != frames)
        error = "the input files changed while they were read";
    if (!error.empty()) return error;
    if (result < 0) return write_failure(result);
    if (!output.commit()) return output.error();
    return "";
}

void print_summary(const std::string& output, int64_t frames, double seconds_a_pass) {
    struct stat made {};
    const long long bytes = stat(output.c_str(), &made) == 0 ? static_cast<long long>(made.st_size) : 0;
    std::printf("%s: %lld frames, %.1f s a pass, %lld bytes\n", output.c_str(),
                static_cast<long long>(frames), seconds_a_pass, bytes);
}

// Makes the file from the survey's own reading when every frame indexes one
// palette and the timing is known before the frames are (pictures, not an
// animated GIF): one pass over the inputs. When the frames turn out not to
// share a palette, the file begun is dropped and written again, in a second
// pass, once the survey has made a palette. `write` takes the feed, the
// expected frames and the timing made from a survey.
std::string make_in_passes(const MakeOptions& options, AnimationQuantizer* quantizer, FrameSurvey* survey,
                           ProgressLine* progress,
                           const std::function<std::string(const FrameFeed&, int32_t frames)>& write) {
    const auto frames = static_cast<int32_t>(options.inputs.size());
    std::string error;
    if (options.inputs.size() > 1 && frames <= MAX_FRAMES) {
        bool surveyed = false;
        const FrameFeed survey_and_write = [&](const FrameVisit& encode, std::string* read_error) {
            surveyed = survey_frames(options, quantizer, survey, progress, encode, read_error);
            return surveyed;
        };
        error = write(survey_and_write, frames);
        if (!surveyed || survey->shared_palette) return error;
    } else {
        if (!survey_frames(
                options, quantizer, survey, progress, [](const Picture&) { return true; }, &error))
            return error;
    }
    const FrameFeed read_again = [&](const FrameVisit& encode, std::string* read_error) {
        return read_inputs(options, *survey, encode, read_error);
    };
    return write(read_again, survey->frames);
}

}  // namespace

int flitool_make(int argc, char** argv) {
    MakeOptions options;
    if (const int status = parse_options(argc, argv, &options); status >= 0) return status;
    if (const std::string refusal = output_refusal(options); !refusal.empty()) return fail(refusal);
    const bool flc = options.format == MakeFormat::FLC;
    AnimationQuantizer quantizer(flc ? PaletteLevels::EIGHT_BIT : PaletteLevels::SIX_BIT);
    FrameSurvey survey;
    DelayTiming timing;
    std::string error;
    {
        // One picture file is one frame; a GIF's frames are counted as they come.
        const bool stills = options.inputs.size() > 1;
        ProgressLine progress("make", stills ? static_cast<int64_t>(options.inputs.size()) : 0);
        // The timing as the survey so far tells it: pictures have no delays
        // of their own, and a GIF's are all known before its second pass.
        const auto write = [&](const FrameFeed& feed, int32_t frames) -> std::string {
            FrameSurvey known = survey;
            known.frames = frames;
            if (flc) {
                timing = choose_flc_timing(options, known);
                return write_flc_animation(options, feed, &quantizer, survey, frames, timing, &progress);
            }
            timing = choose_timing(options, known);
            if (timing.frames > MAX_FRAMES) {
                return "the frame delays need " + std::to_string(timing.frames) + " frames, more than " +
                       std::to_string(MAX_FRAMES) + "; give --speed";
            }
            return write_animation(options, feed, &quantizer, survey, frames, timing, &progress);
        };
        error = make_in_passes(options, &quantizer, &survey, &progress, write);
    }
    // The progress line is gone before anything else is printed.
    if (!error.empty()) return fail(error);
    if (flc) {
        print_delay_note(options, survey, timing);
        print_summary(options.output, timing.frames,
                      static_cast<double>(timing.frames) * timing.speed / 1000);
    } else {
        print_timing_note(options, survey, timing);
        print_summary(options.output, timing.frames,
                      static_cast<double>(timing.frames) * speed_frame_seconds(timing.speed));
    }
    return 0;
}
