// SPDX-License-Identifier: MIT
// flitool export: the frames of a FLIC file as an animated GIF, as one
// indexed PNG per frame or for one frame, or as a contact sheet. The output
// name's extension says which. The pictures keep the file's own pixels; the
// sheet's thumbnails take the shape the player shows. Deep-colour files give
// RGB PNG files, and GIF frames each quantized to a palette of their own.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "anim/errors.h"
#include "anim/fli_format.h"
#include "tools/commands/command_line.h"
#include "tools/commands/command_table.h"
#include "tools/commands/export_batch.h"
#include "tools/listing/readable_text.h"
#include "tools/media/contact_sheet.h"
#include "tools/media/flic_records.h"
#include "tools/media/frame_delays.h"
#include "tools/media/gif_io.h"
#include "tools/media/gif_timing.h"
#include "tools/media/palette_quantize.h"
#include "tools/media/png_io.h"
#include "tools/outputs/file_identity.h"
#include "tools/outputs/file_names.h"
#include "tools/outputs/frame_set_output.h"
#include "tools/outputs/output_kind.h"
#include "tools/outputs/replacing_output.h"
#include "tools/play/play_view.h"
#include "tools/video/video_export.h"

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "flitool export: %s\n", message.c_str());
    return 1;
}

// What the output name asks for.
enum class ExportTarget { NONE, GIF, FOLDER, ONE_PNG };

constexpr const char* SUPPORTED_OUTPUTS =
    "NAME.gif, a folder, NAME.png with --frame N, or a video: NAME.mp4, .mkv, .webm or .mov";

// The target `output` names; on a name that cannot be written, NONE with
// the reason in `error`.
ExportTarget export_target(const std::string& output, bool one_frame, std::string* error) {
    if (output.empty()) {
        if (one_frame) *error = "--frame N writes one PNG file: give its name, NAME.png";
        return ExportTarget::NONE;
    }
    if (names_standard_output(output)) {
        // Only a single stream can go there: an animated GIF (or a video,
        // which the video exporter writes).
        if (one_frame) *error = "-: --frame N writes one PNG file: give its name, NAME.png";
        return one_frame ? ExportTarget::NONE : ExportTarget::GIF;
    }
    struct stat existing {};
    const bool is_folder = stat(output.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode);
    const std::string extension = file_extension(output);
    ExportTarget target = ExportTarget::FOLDER;
    if (is_folder || extension.empty()) {
        // One PNG per frame.
    } else if (extension == ".gif") {
        target = ExportTarget::GIF;
    } else if (extension == ".png") {
        target = ExportTarget::ONE_PNG;
    } else {
        *error = output + ": can't write " + extension + " files; the output can be " + SUPPORTED_OUTPUTS;
        return ExportTarget::NONE;
    }
    if (one_frame && target != ExportTarget::ONE_PNG) {
        *error = output + ": --frame N writes one PNG file: name it NAME.png";
        return ExportTarget::NONE;
    }
    if (!one_frame && target == ExportTarget::ONE_PNG) {
        *error = output + ": a PNG file holds one frame: give --frame N, or a folder name for every frame";
        return ExportTarget::NONE;
    }
    return target;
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

// The names a folder export gives its frames: frame_0001.png and on.
bool is_frame_file_name(const std::string& name) {
    constexpr size_t PREFIX = 6, SUFFIX = 4;  // "frame_", ".png"
    if (name.size() < PREFIX + 4 + SUFFIX || name.compare(0, PREFIX, "frame_") != 0 ||
        name.compare(name.size() - SUFFIX, SUFFIX, ".png") != 0) {
        return false;
    }
    for (size_t i = PREFIX; i < name.size() - SUFFIX; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    }
    return true;
}

// The size of the pictures and how they are shown.
struct FrameShape {
    int32_t width, height;
    ViewSize shown;
};

// One decoded frame as the outputs take it: entry numbers and their palette
// for an indexed picture, or 8-bit RGB for a deep-colour one.
struct ExportFrame {
    const uint8_t* indices = nullptr;
    ColorMap palette{};            // 8-bit levels
    const Picture* rgb = nullptr;  // set for deep-colour pictures only
};

ExportFrame export_frame(const FlicRecords& records, Picture* rgb) {
    ExportFrame frame;
    if (records.indexed()) {
        frame.indices = records.pixels();
        frame.palette = records.shown_palette();
        return frame;
    }
    const FlicInfo& info = records.info();
    rgb->width = info.width;
    rgb->height = info.height;
    rgb->rgb.resize(static_cast<size_t>(info.width) * info.height * 3);
    for (int32_t y = 0; y < info.height; ++y)
        records.line_rgb(y, &rgb->rgb[static_cast<size_t>(y) * info.width * 3]);
    frame.rgb = rgb;
    return frame;
}

// One PNG of the frame: indexed with its own palette, or RGB.
bool write_frame_png(std::FILE* file, const ExportFrame& frame, const FrameShape& shape, std::string* error) {
    const bool indexed = frame.rgb == nullptr;
    PngRowWriter png(file, shape.width, shape.height, indexed ? PngKind::INDEXED : PngKind::RGB,
                     indexed ? &frame.palette : nullptr);
    const uint8_t* rows = indexed ? frame.indices : frame.rgb->rgb.data();
    const size_t row_bytes = static_cast<size_t>(shape.width) * (indexed ? 1 : 3);
    bool ok = true;
    for (int32_t y = 0; y < shape.height && ok; ++y)
        ok = png.write_row(rows + static_cast<size_t>(y) * row_bytes);
    if (!ok || !png.finish()) return *error = png.error(), false;
    return true;
}

// A GIF holds indexed images: a deep-colour frame gets the 256 colours that
// serve it best, mapped without dithering, so that a frame of 256 colours
// or fewer keeps every one exactly.
bool quantize_frame(const Picture& rgb, std::vector<uint8_t>* indices, ColorMap* palette,
                    std::string* error) {
    AnimationQuantizer quantizer(PaletteLevels::EIGHT_BIT, QuantizeScope::ONE_PICTURE);
    if (!quantizer.add_frame(rgb, error) || !quantizer.make_palette(error)) return false;
    indices->resize(static_cast<size_t>(rgb.width) * rgb.height);
    quantizer.remap(rgb, false, indices->data());
    *palette = quantizer.palette();
    return true;
}

// Everything one export writes. Each file is written beside its final name
// and takes that name only when every file is complete; the frames of a
// folder export take their places as one set.
class ExportOutputs {
public:
    ExportOutputs(std::string input, const FrameShape& shape, bool force)
        : input_(std::move(input)), shape_(shape), force_(force) {}

    // `frame` is the one frame a ONE_PNG target gets (0 for the first).
    bool open(ExportTarget target, const std::string& output, int32_t frame, const std::string& sheet,
              int32_t frames, std::string* error) {
        const std::vector<std::string> inputs = {input_};
        const bool to_standard_output = names_standard_output(output);
        for (const std::string& name : {to_standard_output ? "" : output, sheet}) {
            if (name.empty()) continue;
            if (std::string clash = output_replaces_input(name, inputs); !clash.empty()) {
                return *error = std::move(clash), false;
            }
        }
        const bool one_file =
            !to_standard_output && (target == ExportTarget::GIF || target == ExportTarget::ONE_PNG);
        const OutputKind kind = target == ExportTarget::GIF ? OutputKind::GIF : OutputKind::PNG;
        for (const auto& [name, name_kind] :
             {std::pair{one_file ? output : "", kind}, {sheet, OutputKind::PNG}}) {
            if (name.empty()) continue;
            if (std::string kept = existing_output_refusal(name, name_kind, force_); !kept.empty()) {
                return *error = std::move(kept), false;
            }
        }
        switch (target) {
            case ExportTarget::GIF:
                gif_name_ = to_standard_output ? "standard output" : output;
                if (!to_standard_output) {
                    gif_output_.emplace(output);
                    if (!gif_output_->ready()) return *error = gif_output_->error(), false;
                }
                gif_ = std::make_unique<GifAnimationWriter>(
                    dup(to_standard_output ? STDOUT_FILENO : gif_output_->fd()), shape_.width, shape_.height);
                gif_timer_ = std::make_unique<GifFrameTimer>(
                    [this](std::span<const uint8_t> pixels, std::span<const uint8_t> palette,
                           uint16_t delay_cs) { return add_gif_image(pixels, palette, delay_cs); });
                break;
            case ExportTarget::FOLDER: {
                struct stat existing {};
                if (stat(output.c_str(), &existing) == 0 && !S_ISDIR(existing.st_mode)) {
                    return *error = output + ": not a folder (the output can be " + SUPPORTED_OUTPUTS + ")",
                           false;
                }
                frame_set_.emplace(output, is_frame_file_name, inputs, OutputKind::PNG, force_);
                if (!frame_set_->ready()) return *error = frame_set_->error(), false;
                break;
            }
            case ExportTarget::ONE_PNG:
                png_output_.emplace(output);
                if (!png_output_->ready()) return *error = png_output_->error(), false;
                png_frame_ = frame;
                break;
            case ExportTarget::NONE:
                break;
        }
        if (!sheet.empty()) {
            sheet_output_.emplace(sheet);
            if (!sheet_output_->ready()) return *error = sheet_output_->error(), false;
            std::FILE* file = sheet_output_->stream();
            if (file == nullptr) return *error = sheet + ": " + std::strerror(errno), false;
            sheet_ = std::make_unique<ContactSheetWriter>(file, frames, shape_.width, shape_.height,
                                                          shape_.shown.width, shape_.shown.height);
        }
        return true;
    }

    // Frame `index` (0 for the first), on screen from `start_cs` hundredths after the first.
    bool add_frame(const ExportFrame& frame, int32_t index, int64_t start_cs, std::string* error) {
        if (gif_timer_) {
            const bool indexed = frame.rgb == nullptr;
            const std::span<const uint8_t> pixels =
                indexed ? std::span<const uint8_t>(frame.indices,
                                                   static_cast<size_t>(shape_.width) * shape_.height)
                        : std::span<const uint8_t>(frame.rgb->rgb);
            const std::span<const uint8_t> palette =
                indexed ? std::span<const uint8_t>(frame.palette) : std::span<const uint8_t>();
            if (!gif_timer_->add(pixels, palette, start_cs)) {
                return *error = gif_name_ + ": " + gif_error_, false;
            }
        }
        if (frame_set_) {
            char name[32];
            std::snprintf(name, sizeof name, "frame_%04d.png", static_cast<int>(index + 1));
            const auto write_png = [&](std::FILE* file, std::string* why) {
                return write_frame_png(file, frame, shape_, why);
            };
            if (!frame_set_->write_file(name, write_png, error)) return false;
        }
        if (png_output_ && index == png_frame_) {
            std::FILE* file = png_output_->stream();
            if (file == nullptr) return *error = png_output_->target() + ": " + std::strerror(errno), false;
            if (!write_frame_png(file, frame, shape_, error)) {
                return *error = png_output_->target() + ": " + *error, false;
            }
        }
        const bool sheet_added =
            !sheet_ || (frame.rgb != nullptr ? sheet_->add_rgb_frame(frame.rgb->rgb.data())
                                             : sheet_->add_frame(frame.indices, frame.palette.data()));
        if (!sheet_added) {
            return *error = sheet_output_->target() + ": " + sheet_->error(), false;
        }
        return true;
    }

    // The last frame stays on screen until `end_cs`.
    bool finish(int64_t end_cs, std::string* error) {
        if (gif_timer_ && !gif_timer_->finish(end_cs)) return *error = gif_name_ + ": " + gif_error_, false;
        if (gif_ && !gif_->finish()) return *error = gif_name_ + ": " + gif_->error(), false;
        if (sheet_ && !sheet_->finish())
            return *error = sheet_output_->target() + ": " + sheet_->error(), false;
        if (gif_output_ && !gif_output_->commit()) return *error = gif_output_->error(), false;
        if (frame_set_ && !frame_set_->commit()) return *error = frame_set_->error(), false;
        if (png_output_ && !png_output_->commit()) return *error = png_output_->error(), false;
        if (sheet_output_ && !sheet_output_->commit()) return *error = sheet_output_->error(), false;
        return true;
    }

    // The GIF's images as the timer chose them; nullptr without a GIF.
    const GifFrameTimer* gif_timer() const { return gif_timer_.get(); }

private:
    // One image: entry numbers and their palette, or RGB pixels (no palette).
    bool add_gif_image(std::span<const uint8_t> pixels, std::span<const uint8_t> palette, uint16_t delay_cs) {
        ColorMap colors{};
        const uint8_t* indices = pixels.data();
        if (palette.empty()) {
            gif_rgb_.width = shape_.width;
            gif_rgb_.height = shape_.height;
            gif_rgb_.rgb.assign(pixels.begin(), pixels.end());
            if (!quantize_frame(gif_rgb_, &gif_indices_, &colors, &gif_error_)) return false;
            indices = gif_indices_.data();
        } else {
            std::copy(palette.begin(), palette.end(), colors.begin());
        }
        if (gif_->add_frame(indices, colors, delay_cs)) return true;
        return gif_error_ = gif_->error(), false;
    }

    // Declared in the order that lets each writer close before its file
    // is removed.
    std::string input_, gif_name_;
    FrameShape shape_;
    bool force_;
    int32_t png_frame_ = -1;
    std::optional<ReplacingOutput> gif_output_, png_output_, sheet_output_;
    std::optional<FrameSetOutput> frame_set_;
    std::unique_ptr<GifAnimationWriter> gif_;
    std::unique_ptr<GifFrameTimer> gif_timer_;
    std::unique_ptr<ContactSheetWriter> sheet_;
    Picture gif_rgb_;                   // a deep-colour image before it is quantized
    std::vector<uint8_t> gif_indices_;  // and as the GIF holds it
    std::string gif_error_;
};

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
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || number < 1 || number > UINT16_MAX) return 0;
    return static_cast<int32_t>(number);
}

}  // namespace

int flitool_export(int argc, char** argv) {
    if (export_batch_wanted(argc, argv)) return export_batch(argc, argv);
    // A video container, or an option only videos take, goes to the video exporter.
    if (video_export_wanted(argc, argv)) return video_export_command(argc, argv);
    static constexpr CommandOption OPTIONS[] = {
        {"--frame", "N"}, {"--sheet", "SHEET.png"}, {"--strict", nullptr}, {"--max-frames", "N"},
        {"--fps", "F"},   {"--speed", "N"},         {"--force", nullptr},  {"--to", "gif"}};
    CommandLine line;
    if (const int status = command_line_read(argc, argv, OPTIONS, &line); status >= 0) return status;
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
        if (!video_pace_read(option, line.value(option), *pace))
            return command_usage_error("export", VIDEO_PACE_RANGES);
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

    const FrameShape shape{info.width, info.height, play_view_shown_size(info, PixelAspect::FILE_DEFAULT)};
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
