// SPDX-License-Identifier: MIT
// The command line of flitool export when it writes a video file.
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

#include "tools/outputs/file_names.h"
#include "tools/video/video_export.h"

namespace {

// Each message that ends with this text supplies its own line break first, so the usage starts on
// a fresh line; it is also printed alone when the number of file names is wrong.
constexpr const char* USAGE =
    "usage: flitool export ANIM.fli|ANIM.flc [--voice SOUND] [--fps F | --speed N] [--size WxH | --native]\n"
    "       [--pixel-aspect file|crt|square]\n"
    "       [--lossless] [--crf N] [--preset NAME] [--loops N] [--max-frames N] [--max-seconds S]\n"
    "       [--force] OUT.mp4|OUT.mkv|OUT.webm|OUT.mov | --to mkv|webm -\n";

// The bottom of the range is 1, so a --loops value of 0 is refused in parse.
constexpr int32_t LOOPS_MAX = 100000;

// Options that take a value, and those that do not.
const char* const VALUE_OPTIONS[] = {"--voice", "--size", "--pixel-aspect", "--crf", "--preset", "--loops"};
// These lists serve both parse and is_video_option. --force and --to are in none of them: parse
// matches them by name, so that --force alone does not ask for a video.
const char* const FLAG_OPTIONS[] = {"--native", "--lossless"};
// Options every export takes, which do not on their own ask for a video:
// the pace, and the bounds.
const char* const PACE_OPTIONS[] = {"--fps", "--speed"};
const char* const BOUND_OPTIONS[] = {"--max-frames", "--max-seconds"};
// A floor above 0 keeps fps = 0 free to mean that no pace was given, which VideoPace and the check
// for both options in parse rely on.
constexpr double FPS_MIN = 0.001, FPS_MAX = 1000;
// FLI steps: the most a signed speed field holds.
constexpr int32_t SPEED_MAX = 32767;
// The frame bound goes through parse_number, which yields an int32_t, although the request holds
// an int64_t.
constexpr int32_t MAX_FRAMES_LIMIT = INT32_MAX;

// Whole arguments are compared, so --crf=20 matches nothing here and parse reports it as an
// unknown option.
bool is_one_of(const char* argument, const char* const* list, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (std::strcmp(argument, list[i]) == 0) return true;
    }
    return false;
}

// Pace and bound options are left out on purpose: --fps 10 with a GIF name must not turn that
// export into a video.
bool is_video_option(const char* argument) {
    return is_one_of(argument, VALUE_OPTIONS, std::size(VALUE_OPTIONS)) ||
           is_one_of(argument, FLAG_OPTIONS, std::size(FLAG_OPTIONS));
}

// A name libavformat would write as a moving picture (not as a GIF or
// numbered images, which the frame export makes itself).
bool names_video_file(const char* name) {
    VideoContainer container{};
    if (video_container_for(name, container)) return true;
    const char* dot = std::strrchr(name, '.');
    // A slash after the last dot means the dot belongs to a directory: "out.d/clip" has no
    // extension to judge by.
    if (dot == nullptr || std::strchr(dot, '/') != nullptr) return false;
    const AVOutputFormat* format = av_guess_format(nullptr, name, nullptr);
    if (format == nullptr || format->video_codec == AV_CODEC_ID_NONE) return false;
    const std::string muxer = format->name;
    // The rfind at position 0 is a prefix test, so it turns away image2 and also variants such as
    // image2pipe.
    return muxer != "gif" && muxer.rfind("image2", 0) != 0 && muxer != "apng";
}

bool parse_number(const char* text, int32_t low, int32_t high, int32_t& value) {
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text, &end, 10);
    // errno catches a number too long for a long, end == text catches text without digits, and
    // *end catches leftovers such as the x in "12x". The caller's value is untouched on failure.
    if (errno != 0 || end == text || *end != '\0' || parsed < low || parsed > high) return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

// A length in seconds above 0 and finite.
bool parse_seconds(const char* text, double& seconds) {
    char* end = nullptr;
    const double parsed = std::strtod(text, &end);
    // Written as !(parsed > 0) so that NaN, which fails every comparison, is refused too; an
    // overflow such as 1e999 comes back infinite and fails isfinite.
    if (end == text || *end != '\0' || !(parsed > 0) || !std::isfinite(parsed)) return false;
    seconds = parsed;
    return true;
}

bool parse_size(const char* text, VideoSizeRequest& size) {
    const char* cross = std::strpbrk(text, "xX");
    if (cross == nullptr) return false;
    const std::string width(text, cross);
    // "640x480" splits into "640" and "480"; in "640x480x2" the height would be "480x2", which is
    // refused. The minimum of 1 matters because a width of 0 in the request means no size was
    // asked for. The limit here is only coarse: video_layout_for demands even sides within its own
    // range.
    return parse_number(width.c_str(), 1, 1 << 20, size.width) &&
           parse_number(cross + 1, 1, 1 << 20, size.height);
}

// 0 when the arguments hold a request, else the exit status after the message.
int parse(int argc, char** argv, VideoExportRequest& request) {
    // request.loops is 1 by default, so its value alone cannot show whether the user typed --loops
    // 1 beside a voice.
    bool loops_given = false;
    std::string names[2];
    int named = 0;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (is_one_of(argument, VALUE_OPTIONS, std::size(VALUE_OPTIONS)) ||
            is_one_of(argument, PACE_OPTIONS, std::size(PACE_OPTIONS)) ||
            is_one_of(argument, BOUND_OPTIONS, std::size(BOUND_OPTIONS))) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "flitool export: %s needs a value\n%s", argument, USAGE);
                return 2;
            }
            // The next argument is taken whatever it looks like, so "--voice --lossless" names a
            // sound file called --lossless. An option given twice keeps its last value.
            const char* value = argv[++i];
            bool ok = true;
            if (std::strcmp(argument, "--voice") == 0) {
                request.voice = value;
            } else if (std::strcmp(argument, "--size") == 0) {
                ok = parse_size(value, request.size);
            } else if (std::strcmp(argument, "--pixel-aspect") == 0) {
                ok = std::strcmp(value, "file") == 0 || std::strcmp(value, "crt") == 0 ||
                     std::strcmp(value, "square") == 0;
                // An unknown word also lands on FILE_DEFAULT, but ok is already false then and the
                // request is dropped below.
                request.size.aspect = std::strcmp(value, "square") == 0 ? PixelAspect::SQUARE
                                      : std::strcmp(value, "crt") == 0  ? PixelAspect::SCREEN_4_3
                                                                        : PixelAspect::FILE_DEFAULT;
            } else if (std::strcmp(argument, "--crf") == 0) {
                ok = parse_number(value, 0, 63, request.encode.crf);
            } else if (std::strcmp(argument, "--preset") == 0) {
                request.encode.preset = value;
            } else if (is_one_of(argument, PACE_OPTIONS, std::size(PACE_OPTIONS))) {
                ok = video_pace_read(argument, value, request.pace);
            } else if (std::strcmp(argument, "--max-frames") == 0) {
                int32_t frames = 0;
                ok = parse_number(value, 1, MAX_FRAMES_LIMIT, frames);
                request.max_frames = frames;
            } else if (std::strcmp(argument, "--max-seconds") == 0) {
                ok = parse_seconds(value, request.max_seconds);
            } else {
                // Only --loops is left for this branch; a new entry in the option lists needs its
                // own branch above, or its value is read as a loop count.
                ok = parse_number(value, 1, LOOPS_MAX, request.loops);
                loops_given = true;
            }
            if (!ok) {
                std::fprintf(stderr, "flitool export: %s %s: not a value it takes\n%s", argument, value,
                             USAGE);
                return 2;
            }
        } else if (std::strcmp(argument, "--native") == 0) {
            request.size.native = true;
        } else if (std::strcmp(argument, "--lossless") == 0) {
            request.encode.lossless = true;
        } else if (std::strcmp(argument, "--force") == 0) {
            request.force = true;
        } else if (std::strcmp(argument, "--to") == 0) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "flitool export: --to needs a value\n%s", USAGE);
                return 2;
            }
            request.to = argv[++i];
        } else if (argument[0] == '-' && argument[1] == '-') {
            // A lone "-" passes this test and is kept as a file name, which is how standard output
            // is asked for.
            std::fprintf(stderr, "flitool export: unknown option %s\n%s", argument, USAGE);
            return 2;
        } else if (named < 2) {
            names[named++] = argument;
        } else {
            std::fprintf(stderr, "%s", USAGE);
            return 2;
        }
    }
    if (named != 2) {
        std::fprintf(stderr, "%s", USAGE);
        return 2;
    }
    // Accepted paces are above 0, so two positive fields mean that both options were given.
    if (request.pace.speed > 0 && request.pace.fps > 0) {
        std::fprintf(stderr, "flitool export: give --fps or --speed, not both\n%s", USAGE);
        return 2;
    }
    if (!request.to.empty() && !names_standard_output(names[1])) {
        std::fprintf(stderr, "flitool export: --to names what standard output gets: give - as the output\n");
        return 2;
    }
    if (loops_given && !request.voice.empty()) {
        std::fprintf(stderr,
                     "flitool export: --loops is for an export without a voice; the voice sets the length\n");
        return 2;
    }
    // Options may stand anywhere, but of the two names the first is the input and the second the
    // output.
    request.animation = names[0];
    request.output = names[1];
    return 0;
}

// Units are decimal: 1500000 bytes give "1.5 MB" and 12345 give "12 KB". A file that cannot be
// examined gives "?", since the export itself has already succeeded.
std::string size_text(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return "?";
    char text[32];
    const double bytes = static_cast<double>(info.st_size);
    if (bytes >= 1e6) {
        std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    } else {
        std::snprintf(text, sizeof text, "%.0f KB", bytes / 1e3);
    }
    return text;
}

}  // namespace

// An option other than --speed is read as frames per second. The range test also refuses NaN and
// infinity.
bool video_pace_read(const std::string& option, const std::string& value, VideoPace& pace) {
    if (option == "--speed") return parse_number(value.c_str(), 1, SPEED_MAX, pace.speed);
    char* end = nullptr;
    pace.fps = std::strtod(value.c_str(), &end);
    return !value.empty() && *end == '\0' && pace.fps >= FPS_MIN && pace.fps <= FPS_MAX;
}

// Decides from the raw arguments, without messages, whether this command should handle them; parse
// does the real checking later.
bool video_export_wanted(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (is_video_option(argv[i])) return true;
        VideoContainer container{};
        if (std::strcmp(argv[i], "--to") == 0 && i + 1 < argc &&
            video_container_for(std::string("-.") + argv[i + 1], container)) {
            return true;
        }
    }
    // Starts at 2 so that the first argument, usually the animation, is not taken for a video to
    // write.
    for (int i = 2; i < argc; ++i) {
        if (argv[i][0] != '-' && names_video_file(argv[i])) return true;
    }
    return false;
}

// Exit status is 2 for a bad command line, 1 for a failed export and 0 once the file is written.
int video_export_command(int argc, char** argv) {
    VideoExportRequest request;
    const int status = parse(argc, argv, request);
    if (status != 0) return status;
    // Our own messages say what went wrong; the libraries' notes are noise here.
    av_log_set_level(AV_LOG_ERROR);
    VideoExportSummary summary;
    std::string error;
    if (!video_export(request, summary, error)) {
        std::fprintf(stderr, "flitool export: %s\n", error.c_str());
        return 1;
    }
    // The video itself may be what goes to standard output.
    const bool to_standard_output = names_standard_output(request.output);
    // The summary moves to stderr when the video occupies stdout, where text would corrupt it. No
    // size is given then, as there is no path to examine.
    std::fprintf(to_standard_output ? stderr : stdout,
                 "%s: %.3f s, %lld frames (%lld pictures encoded), %d x %d, %s%s\n",
                 to_standard_output ? "standard output" : request.output.c_str(), summary.seconds,
                 static_cast<long long>(summary.frames), static_cast<long long>(summary.pictures_encoded),
                 summary.width, summary.height, summary.codecs.c_str(),
                 to_standard_output ? "" : (", " + size_text(request.output)).c_str());
    return 0;
}
