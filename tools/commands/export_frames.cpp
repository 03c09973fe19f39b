// SPDX-License-Identifier: MIT
#include "tools/commands/export_frames.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "anim/errors.h"
#include "anim/fli_format.h"
#include "tools/commands/command_numbers.h"
#include "tools/commands/export_frame_outputs.h"
#include "tools/commands/export_pace.h"
#include "tools/listing/readable_text.h"
#include "tools/media/flic_records.h"
#include "tools/media/frame_delays.h"
#include "tools/media/gif_timing.h"
#include "tools/outputs/file_names.h"
#include "tools/outputs/output_kind.h"
#include "tools/play/play_view.h"

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "flitool export: %s\n", message.c_str());
    return 1;
}

// The frame counter is 16 bits.
constexpr long FLI_MAX_FRAMES = 65535;
// A file of empty records is small and legitimate, yet exports as a file per
// record: before a long export a user at a terminal is told how much is coming.
constexpr int32_t MANY_FRAMES = 1000;

void note_large_output(const std::string& output, int32_t frames, int32_t pixel_bytes) {
    if (output.empty() || frames < MANY_FRAMES || !isatty(STDERR_FILENO)) return;
    // Compressed frames rarely take more than their pixels and colour map.
    const double most_bytes = (static_cast<double>(pixel_bytes) + 768.0) * frames;
    std::fprintf(stderr, "flitool export: %s: writing %d frames, up to %s; --max-frames N writes fewer\n",
                 output.c_str(), static_cast<int>(frames), size_text(most_bytes).c_str());
}

// How long frame `index` (0 for the first) is shown, in hundredths of a second:
// at --speed N (FLI steps) or --fps F where one is given, else its time in the
// play loop, or for a file that does not wait between frames, the shortest
// time a browser shows a GIF image.
int64_t shown_delay_cs(const FlicInfo& info, const std::optional<VideoPace>& pace, int32_t index) {
    if (pace) {
        return pace->speed > 0 ? frame_delay_cs(static_cast<int16_t>(pace->speed), index)
                               : frame_delay_cs_fps(pace->fps, index);
    }
    if (info.speed <= 0) return GIF_SHORTEST_DELAY_CS;
    return info.speed_in_ms ? frame_delay_cs_ms(info.speed, index)
                            : frame_delay_cs(static_cast<int16_t>(info.speed), index);
}

// The frame number of --frame, 1 for the first; 0 when it is not a whole
// number from 1 to the most frames a file can hold.
int32_t frame_number(const std::string& text) {
    long number = 0;
    return command_whole(text, 1, UINT16_MAX, &number) ? static_cast<int32_t>(number) : 0;
}

}  // namespace

int export_frames(const CommandLine& line) {
    // The video's own bound; a frame export counts frames.
    if (line.has("--max-seconds"))
        return command_usage_error("export", "--max-seconds is for a video export");
    const std::string sheet = line.has("--sheet") ? line.value("--sheet") : "";
    if (line.names.empty() || line.names.size() > 2 || (line.names.size() == 1 && sheet.empty())) {
        return command_usage_error("export", "give one FLI or FLC file and an output");
    }
    const std::string& input = line.names[0];
    const std::string output = line.names.size() == 2 ? line.names[1] : "";
    const bool strict = line.has("--strict");
    int32_t one_frame = -1;
    if (line.has("--frame")) {
        one_frame = frame_number(line.value("--frame")) - 1;
        if (one_frame < 0)
            return command_usage_error("export", "--frame takes a frame number from 1 to 65535");
    }
    long max_frames = FLI_MAX_FRAMES;
    if (line.has("--max-frames")) {
        max_frames = frame_number(line.value("--max-frames"));
        if (max_frames < 1)
            return command_usage_error("export", "--max-frames takes a whole number from 1 to 65535");
    }
    std::optional<VideoPace> pace;
    for (const char* option : {"--fps", "--speed"}) {
        if (!line.has(option)) continue;
        if (pace) return command_usage_error("export", "give --fps or --speed, not both");
        pace.emplace();
        if (!export_pace_read(option, line.value(option), *pace))
            return command_usage_error("export", EXPORT_PACE_RANGES);
    }
    if (line.has("--to") && line.value("--to") != "gif") {
        return fail(line.value("--to") + ": standard output takes gif, mkv or webm");
    }
    if (line.has("--to") && !names_standard_output(output)) {
        return command_usage_error("export", "--to names what standard output gets: give - as the output");
    }
    std::string error;
    if (names_standard_output(output)) {
        if (std::string refused = standard_output_refusal(); !refused.empty()) return fail(refused);
    }
    const ExportTarget target = export_target(output, one_frame >= 0, &error);
    if (!error.empty()) return fail(error);

    FlicRecords records;
    if (const ErrCode opened = records.open(input.c_str()); opened != ERR_OK)
        return fail(input + ": " + flic_error_text(opened));
    const FlicInfo& info = records.info();
    if (info.frames <= 0) return fail(input + ": " + FLIC_NO_FRAMES_TEXT);
    const auto frames = static_cast<int32_t>(std::min<long>(info.frames, max_frames));
    if (one_frame >= frames) {
        return fail(input + ": has " + std::to_string(frames) + " frames, no frame " +
                    std::to_string(one_frame + 1));
    }
    note_large_output(output, frames, records.pixel_bytes());

    const ExportShape shape{info.width, info.height, play_view_shown_size(info, PixelAspect::FILE_DEFAULT)};
    ExportOutputs outputs(input, shape, line.has("--force"));
    Picture frame_rgb;
    if (!outputs.open(target, output, one_frame, sheet, frames, &error)) return fail(error);
    // One frame needs only the frames up to it.
    const int32_t last = target == ExportTarget::ONE_PNG && sheet.empty() ? one_frame + 1 : frames;
    int64_t start_cs = 0;  // when frame `index` comes on screen
    for (int32_t index = 0; index < last; ++index) {
        const ErrCode read = records.next();
        if (read < 0) {
            const std::string reason = input + ": " + flic_frame_problem(index + 1, read);
            // A damaged file keeps the frames before the damage, unless
            // --strict asks for all or nothing or no frame would be written.
            if (strict || index == 0 || (target == ExportTarget::ONE_PNG && index <= one_frame)) {
                return fail(reason);
            }
            if (!outputs.finish(start_cs, &error)) return fail(error);
            return fail(reason + "; the " + std::to_string(index) + " frames before it are written");
        }
        if (!outputs.add_frame(export_frame(records, &frame_rgb), index, start_cs, &error)) {
            return fail(error);
        }
        start_cs += shown_delay_cs(info, pace, index);
    }
    if (!outputs.finish(start_cs, &error)) return fail(error);
    if (const GifFrameTimer* timer = outputs.gif_timer(); timer != nullptr && timer->dropped() > 0) {
        std::printf(
            "%s: %lld frames as %lld images over %.2f s; %lld frames left out, as they follow the "
            "picture before sooner than the %d hundredths of a second browsers show\n",
            output.c_str(), static_cast<long long>(timer->frames()), static_cast<long long>(timer->images()),
            static_cast<double>(start_cs) / 100, static_cast<long long>(timer->dropped()),
            GIF_SHORTEST_DELAY_CS);
    }
    return 0;
}
