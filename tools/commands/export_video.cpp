// SPDX-License-Identifier: MIT
#include "tools/commands/export_video.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "tools/commands/command_numbers.h"
#include "tools/commands/export_pace.h"
#include "tools/listing/readable_text.h"
#include "tools/outputs/file_names.h"
#include "tools/video/video_codecs.h"
#include "tools/video/video_export.h"

namespace {

// Options that only a video takes.
constexpr const char* VIDEO_OPTIONS[] = {"--voice",  "--size",  "--pixel-aspect", "--crf",
                                         "--preset", "--loops", "--native",       "--lossless"};
// Options of the image export, which a video does not take.
constexpr const char* FRAME_OPTIONS[] = {"--frame", "--sheet", "--strict"};
// Upper bounds for the option readers below, which refuse a larger value instead of clamping it;
// --size takes sides up to 1048576.
constexpr long LOOPS_MAX = 100000;
constexpr long SIDE_MAX = 1 << 20;
constexpr long CRF_MAX = 63;

// The status is returned through video_request_read to export_video, which stops only on zero or
// more, so it must not be negative.
int refuse_value(const char* option, const std::string& value) {
    return command_usage_error("export", std::string(option) + " " + value + ": not a value it takes");
}

// The pixel shape --pixel-aspect names; false for a name it does not take.
bool read_aspect(const std::string& name, PixelAspect* aspect) {
    // `aspect` is written only on a match, so a name that is refused leaves the request as it was.
    if (name == "file") return *aspect = PixelAspect::FILE_DEFAULT, true;
    if (name == "crt") return *aspect = PixelAspect::SCREEN_4_3, true;
    if (name == "square") return *aspect = PixelAspect::SQUARE, true;
    return false;
}

// The request the line holds, or the exit status after the message.
int video_request_read(const CommandLine& line, VideoExportRequest& request) {
    // These options are refused, not ignored: --sheet beside a video output would otherwise be
    // dropped without a word.
    for (const char* option : FRAME_OPTIONS) {
        if (line.has(option))
            return command_usage_error("export", std::string(option) + " is not for a video");
    }
    if (line.names.size() != 2)
        return command_usage_error("export", "give one FLI or FLC file and an output");
    request.animation = line.names[0];
    request.output = line.names[1];
    const auto value = [&line](const char* option) -> const std::string& { return line.value(option); };
    // Options that are absent leave the request's own defaults in place, here and in the tests
    // below.
    if (line.has("--voice")) request.voice = value("--voice");
    if (line.has("--preset")) request.encode.preset = value("--preset");
    if (line.has("--to")) request.to = value("--to");
    request.size.native = line.has("--native");
    request.encode.lossless = line.has("--lossless");
    request.force = line.has("--force");
    if (line.has("--size") &&
        !command_size(value("--size"), SIDE_MAX, &request.size.width, &request.size.height)) {
        return refuse_value("--size", value("--size"));
    }
    if (line.has("--pixel-aspect") && !read_aspect(value("--pixel-aspect"), &request.size.aspect))
        return refuse_value("--pixel-aspect", value("--pixel-aspect"));
    // Shared by the whole-number options; each copies it out only after its own read has
    // succeeded.
    long number = 0;
    if (line.has("--crf")) {
        if (!command_whole(value("--crf"), 0, CRF_MAX, &number)) return refuse_value("--crf", value("--crf"));
        request.encode.crf = static_cast<int32_t>(number);
    }
    // Both options may be read into the same pace here; the test for giving both comes further
    // down.
    for (const char* option : {"--fps", "--speed"}) {
        if (line.has(option) && !export_pace_read(option, value(option), request.pace))
            return refuse_value(option, value(option));
    }
    if (line.has("--max-frames")) {
        if (!command_whole(value("--max-frames"), 1, INT32_MAX, &number))
            return refuse_value("--max-frames", value("--max-frames"));
        request.max_frames = number;
    }
    // The bound is the largest finite double, so in practice the only demand is a number above
    // zero.
    if (line.has("--max-seconds") &&
        !command_above_zero(value("--max-seconds"), std::numeric_limits<double>::max(),
                            &request.max_seconds)) {
        return refuse_value("--max-seconds", value("--max-seconds"));
    }
    if (line.has("--loops")) {
        if (!command_whole(value("--loops"), 1, LOOPS_MAX, &number))
            return refuse_value("--loops", value("--loops"));
        request.loops = static_cast<int32_t>(number);
    }
    // Accepted values start at 1 for --speed and 0.001 for --fps, so a field above zero shows that
    // its option was given.
    if (request.pace.speed > 0 && request.pace.fps > 0)
        return command_usage_error("export", "give --fps or --speed, not both");
    if (!request.to.empty() && !names_standard_output(request.output))
        return command_usage_error("export", "--to names what standard output gets: give - as the output");
    if (line.has("--loops") && !request.voice.empty()) {
        return command_usage_error("export",
                                   "--loops is for an export without a voice; the voice sets the length");
    }
    // No exit status is negative, so -1 tells export_video to go on with the request.
    return -1;
}

// The size is only for the summary line, so a failed stat gives a question mark and does not turn
// a finished export into an error.
std::string file_size_text(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return "?";
    return size_text(static_cast<double>(info.st_size));
}

}  // namespace

// One sign of a video is enough. An option only a video takes decides before the names are looked
// at, so --loops with out.gif goes to the video export as well.
bool export_video_wanted(const CommandLine& line) {
    for (const char* option : VIDEO_OPTIONS) {
        if (line.has(option)) return true;
    }
    VideoContainer container{};
    // video_container_for takes a file name, so the format is made into one: --to mkv is looked up
    // as "-.mkv". Only the answer matters here; the container itself is not used.
    if (line.has("--to") && video_container_for("-." + line.value("--to"), container)) return true;
    // Starts at 1 because names[0] is the input, whose extension says nothing about the output.
    for (size_t i = 1; i < line.names.size(); ++i) {
        if (video_file_name(line.names[i])) return true;
    }
    return false;
}

int export_video(const CommandLine& line) {
    VideoExportRequest request;
    // A status of zero or more means the line was refused and the message is already printed.
    if (const int status = video_request_read(line, request); status >= 0) return status;
    VideoExportSummary summary;
    std::string error;
    if (!video_export(request, summary, error)) {
        std::fprintf(stderr, "flitool export: %s\n", error.c_str());
        return 1;
    }
    // The video itself may be what goes to standard output.
    const bool to_standard_output = names_standard_output(request.output);
    // The file size is added only for a named file. The string built for it lives until the whole
    // fprintf call is over, so its c_str() stays valid while printing.
    std::fprintf(to_standard_output ? stderr : stdout,
                 "%s: %.3f s, %lld frames (%lld pictures encoded), %d x %d, %s%s\n",
                 to_standard_output ? "standard output" : request.output.c_str(), summary.seconds,
                 static_cast<long long>(summary.frames), static_cast<long long>(summary.pictures_encoded),
                 summary.width, summary.height, summary.codecs.c_str(),
                 to_standard_output ? "" : (", " + file_size_text(request.output)).c_str());
    return 0;
}
