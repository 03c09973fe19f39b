// SPDX-License-Identifier: MIT
// flitool make: an FLI or FLC animation from PNG or JPEG frames or from an
// animated GIF.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "anim/flic_reader.h"
#include "tools/commands/command_line.h"
#include "tools/commands/command_numbers.h"
#include "tools/commands/command_table.h"
#include "tools/make/animation_writers.h"
#include "tools/make/frame_survey.h"
#include "tools/make/make_options.h"
#include "tools/make/make_timing.h"
#include "tools/make/progress_line.h"
#include "tools/media/frame_delays.h"
#include "tools/media/palette_quantize.h"
#include "tools/outputs/file_identity.h"
#include "tools/outputs/output_kind.h"
#include "tools/outputs/replacing_output.h"

namespace {

// Makes an FLI or FLC animation by turning the command line into MakeOptions, checking that the
// output may be written, then running the passes that quantize, time and write the frames. The
// output name alone settles the format, and the format settles which options are legal, the
// palette levels and the writer. The option parsers return -1 to go on and an exit status to stop.
// The write callback shares the quantizer, survey, timing and progress line with flitool_make by
// reference, and the timing it leaves behind feeds the closing note and summary.
constexpr double MIN_FPS = 0.02, MAX_FPS = 1000;
constexpr long MAX_THREADS = 64;

// Returns the exit status 1, so that a caller can report and leave in one statement.
int fail(const std::string& message) {
    std::fprintf(stderr, "flitool make: %s\n", message.c_str());
    return 1;
}

// Compares the last four characters in lower case, so "CLIP.FLC" matches too. The length test must
// come first: size() - 4 on a shorter name would wrap round and make substr throw.
bool ends_with_flc(const std::string& name) {
    if (name.size() < 4) return false;
    std::string extension = name.substr(name.size() - 4);
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char may hold for bytes above 127.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".flc";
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
        if (!command_whole(line.value("--delay-ms"), 1, MAX_DELAY_MS, &delay)) {
            return command_usage_error(
                "make", "--delay-ms takes a whole number from 1 to " + std::to_string(MAX_DELAY_MS));
        }
        options->delay_ms = static_cast<uint32_t>(delay);
        options->delay_given = true;
    }
    if (line.has("--fps")) {
        double fps = 0;
        if (!command_decimal(line.value("--fps"), MIN_FPS, MAX_FPS, &fps))
            return command_usage_error("make", "--fps takes a number from 0.02 to 1000");
        // Rounds to whole milliseconds: 30 frames a second gives 33, MIN_FPS gives 50000 and
        // MAX_FPS gives 1. The floor of 1 keeps the delay from ever becoming zero, and the lower
        // bound on fps keeps the division finite.
        options->delay_ms = static_cast<uint32_t>(std::max(1L, std::lround(1000 / fps)));
        options->delay_given = true;
    }
    // Replaces the whole shape, so it has to come before --size is read, which fills in width and
    // height. The two zeros stay when no size is given.
    options->shape = {0, 0, line.has("--fit"), FitAspect::SQUARE, PaletteLevels::EIGHT_BIT};
    if (line.has("--size") &&
        !command_size(line.value("--size"), FLC_SIDE_MAX, &options->shape.width, &options->shape.height)) {
        return command_usage_error("make", "--size takes WIDTHxHEIGHT such as 640x480, each side 1 to " +
                                               std::to_string(FLC_SIDE_MAX));
    }
    return -1;
}

// Refuses the FLC options first, naming the one that was given. Fields whose options are absent
// keep the defaults of MakeOptions.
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
        if (!command_whole(line.value("--speed"), 0, MAX_SPEED, &speed)) {
            return command_usage_error("make",
                                       "--speed takes a whole number from 0 to " + std::to_string(MAX_SPEED));
        }
        options->speed = static_cast<int16_t>(speed);
        // Zero is a legal speed, so the value alone can't show that the option was given; this
        // flag does.
        options->speed_given = true;
    }
    if (line.has("--pixel-aspect")) {
        const std::string& aspect = line.value("--pixel-aspect");
        if (aspect != "crt" && aspect != "square") {
            return command_usage_error("make", "--pixel-aspect is crt or square");
        }
        // Only the two accepted words reach this line, so anything but "square" is "crt".
        options->shape.aspect = aspect == "square" ? FitAspect::SQUARE : FitAspect::SCREEN;
    }
    // Sets this one member and leaves the rest of the shape alone, unlike the FLC parser, which
    // assigns it whole.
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
    // A status of 0 or more ends the command with that exit status; a negative one means carry on.
    if (const int status = command_line_read(argc, argv, OPTIONS, &line); status >= 0) return status;
    if (line.names.size() < 2)
        return command_usage_error("make", "give the output file and at least one input");
    // The output comes first and each later name is an input, in the order given.
    options->output = line.names[0];
    options->inputs.assign(line.names.begin() + 1, line.names.end());
    // Any name that doesn't end in .flc makes an FLI, even one with another extension or none.
    // This must be settled before the options are parsed, as it picks the parser.
    options->format = ends_with_flc(options->output) ? MakeFormat::FLC : MakeFormat::FLI;
    const int status = options->format == MakeFormat::FLC ? parse_flc_options(line, options)
                                                          : parse_fli_options(line, options);
    options->dither = line.has("--dither");
    options->force = line.has("--force");
    // Skipped when the format's parser has already failed, so the user gets one message and that
    // parser's status is returned untouched.
    if (status < 0 && line.has("--threads")) {
        long threads = 0;
        if (!command_whole(line.value("--threads"), 1, MAX_THREADS, &threads))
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
    // Tested before the existing-file check and without looking at options.force, so --force can't
    // make the command overwrite one of its own inputs.
    if (std::string clash = output_replaces_input(options.output, options.inputs); !clash.empty())
        return clash;
    const OutputKind kind = options.format == MakeFormat::FLC ? OutputKind::FLIC : OutputKind::FLI;
    return existing_output_refusal(options.output, kind, options.force);
}

// Reads the size back from the file system, so call it only once the output is in place. If stat
// fails the summary still prints, with 0 bytes.
void print_summary(const std::string& output, int64_t frames, double seconds_a_pass) {
    struct stat made {};
    const long long bytes = stat(output.c_str(), &made) == 0 ? static_cast<long long>(made.st_size) : 0;
    std::printf("%s: %lld frames, %.1f s a pass, %lld bytes\n", output.c_str(),
                static_cast<long long>(frames), seconds_a_pass, bytes);
}

}  // namespace

int flitool_make(int argc, char** argv) {
    MakeOptions options;
    if (const int status = parse_options(argc, argv, &options); status >= 0) return status;
    if (const std::string refusal = output_refusal(options); !refusal.empty()) return fail(refusal);
    const bool flc = options.format == MakeFormat::FLC;
    // The levels have to agree with the format: eight-bit palettes for FLC, six-bit for FLI.
    AnimationQuantizer quantizer(flc ? PaletteLevels::EIGHT_BIT : PaletteLevels::SIX_BIT);
    // The survey, timing and error are declared outside the block below because the notes and the
    // summary need them after the progress line has ended.
    FrameSurvey survey;
    DelayTiming timing;
    std::string error;
    {
        // One picture file is one frame; a GIF's frames are counted as they come.
        const bool stills = options.inputs.size() > 1;
        // With a single input the total is passed as 0, since the number of frames isn't known
        // yet.
        ProgressLine progress("make", stills ? static_cast<int64_t>(options.inputs.size()) : 0);
        // The timing as the survey so far tells it: pictures have no delays
        // of their own, and a GIF's are all known before its second pass.
        const auto write = [&](const FrameFeed& feed, int32_t frames) -> std::string {
            // The timing is chosen from a copy that carries the frame count handed to this call.
            // The shared survey isn't changed here, and the writers receive it as it stands.
            FrameSurvey known = survey;
            known.frames = frames;
            if (flc) {
                timing = choose_flc_timing(options, known);
                return write_flc_animation(options, feed, &quantizer, survey, frames, timing, &progress);
            }
            timing = choose_timing(options, known);
            // Checked before write_animation is called, because fitting the frame delays can need
            // more frames than there are pictures. The returned text is the error message; an
            // empty string means success.
            if (timing.frames > MAX_FRAMES) {
                return "the frame delays need " + std::to_string(timing.frames) + " frames, more than " +
                       std::to_string(MAX_FRAMES) + "; give --speed";
            }
            return write_animation(options, feed, &quantizer, survey, frames, timing, &progress);
        };
        // The callback sets timing through its reference, so timing is read further down only once
        // error is known to be empty.
        error = make_in_passes(options, &quantizer, &survey, &progress, write);
    }
    // The progress line is gone before anything else is printed.
    if (!error.empty()) return fail(error);
    if (flc) {
        print_delay_note(options, survey, timing);
        // For FLC the speed is in milliseconds: 120 frames at 40 make 120 * 40 / 1000 = 4.8
        // seconds a pass. The cast comes first so the product is worked out in floating point.
        print_summary(options.output, timing.frames,
                      static_cast<double>(timing.frames) * timing.speed / 1000);
    } else {
        print_timing_note(options, survey, timing);
        // An FLI speed isn't in milliseconds, so speed_frame_seconds converts it to the seconds
        // one frame lasts.
        print_summary(options.output, timing.frames,
                      static_cast<double>(timing.frames) * speed_frame_seconds(timing.speed));
    }
    return 0;
}
