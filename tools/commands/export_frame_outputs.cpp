// SPDX-License-Identifier: MIT
#include "tools/commands/export_frame_outputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>

#include "tools/media/palette_quantize.h"
#include "tools/media/png_io.h"
#include "tools/outputs/file_identity.h"
#include "tools/outputs/file_names.h"
#include "tools/outputs/output_kind.h"

namespace {

// Shared by the refusal of an unknown extension in export_target and of a non-folder in open, so
// both offer the same choices.
constexpr const char* SUPPORTED_OUTPUTS =
    "NAME.gif, a folder, NAME.png with --frame N, or a video: NAME.mp4, .mkv, .webm or .mov";

// The names a folder export gives its frames: frame_0001.png and on.
bool is_frame_file_name(const std::string& name) {
    constexpr size_t PREFIX = 6, SUFFIX = 4;  // "frame_", ".png"
    // The length is tested first, so the suffix offset cannot wrap below zero. It also asks for
    // four digits or more: frame_0001.png, at 14 characters, is the shortest name accepted, and
    // frame_10000.png passes too.
    if (name.size() < PREFIX + 4 + SUFFIX || name.compare(0, PREFIX, "frame_") != 0 ||
        name.compare(name.size() - SUFFIX, SUFFIX, ".png") != 0) {
        return false;
    }
    for (size_t i = PREFIX; i < name.size() - SUFFIX; ++i) {
        // isdigit is undefined for negative values, which a plain char outside ASCII may have,
        // hence the cast.
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    }
    return true;
}

// One PNG of the frame: indexed with its own palette, or RGB.
bool write_frame_png(std::FILE* file, const ExportFrame& frame, const ExportShape& shape,
                     std::string* error) {
    const bool indexed = frame.rgb == nullptr;
    PngRowWriter png(file, shape.width, shape.height, indexed ? PngKind::INDEXED : PngKind::RGB,
                     indexed ? &frame.palette : nullptr);
    const uint8_t* rows = indexed ? frame.indices : frame.rgb->rgb.data();
    // Rows lie one after another without padding: a picture 320 wide takes 320 bytes a row when
    // indexed and 960 as RGB.
    const size_t row_bytes = static_cast<size_t>(shape.width) * (indexed ? 1 : 3);
    bool ok = true;
    for (int32_t y = 0; y < shape.height && ok; ++y)
        ok = png.write_row(rows + static_cast<size_t>(y) * row_bytes);
    // A failed row ends the loop and skips finish. In this form of return the assignment binds
    // before the comma, so the message is stored and false is returned.
    if (!ok || !png.finish()) return *error = png.error(), false;
    return true;
}

// A GIF holds indexed images: a deep-colour frame gets the 256 colours that
// serve it best, mapped without dithering, so that a frame of 256 colours
// or fewer keeps every one exactly.
bool quantize_frame(const Picture& rgb, std::vector<uint8_t>* indices, ColorMap* palette,
                    std::string* error) {
    AnimationQuantizer quantizer(PaletteLevels::EIGHT_BIT, QuantizeScope::ONE_PICTURE);
    // The palette is made from the colours add_frame has taken in, and remap needs that palette,
    // so these steps keep this order.
    if (!quantizer.add_frame(rgb, error) || !quantizer.make_palette(error)) return false;
    indices->resize(static_cast<size_t>(rgb.width) * rgb.height);
    quantizer.remap(rgb, false, indices->data());
    *palette = quantizer.palette();
    return true;
}

}  // namespace

// NONE has two meanings: with an empty output and no --frame it is a valid answer and `error` is
// left alone, so that a sheet can be written by itself. Callers therefore tell a refusal by
// `error`, not by the target.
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
    // A folder that already exists wins over its extension: if clip.gif is a folder, it gets one
    // PNG per frame. A name without an extension means a folder whether or not it exists.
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
    // Tested after the extension, so --frame with a new clip.gif ends here, while an extension
    // that is not taken has had its own message above.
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

// The frame owns its palette but not its pixels: they stay in `records` or in `rgb`. It has to be
// used before the next record is read or `rgb` is filled again.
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
    // The caller passes the same Picture for every frame, so after the first one this resize has
    // nothing to change.
    rgb->rgb.resize(static_cast<size_t>(info.width) * info.height * 3);
    for (int32_t y = 0; y < info.height; ++y)
        records.line_rgb(y, &rgb->rgb[static_cast<size_t>(y) * info.width * 3]);
    frame.rgb = rgb;
    return frame;
}

// Call once, before add_frame and finish. Both loops go over the names before an output is
// created, so a sheet that is refused does not leave a GIF already begun.
bool ExportOutputs::open(ExportTarget target, const std::string& output, int32_t frame,
                         const std::string& sheet, int32_t frames, std::string* error) {
    const std::vector<std::string> inputs = {input_};
    const bool to_standard_output = names_standard_output(output);
    // Standard output has no file that could clash with the input, so it becomes an empty name and
    // is skipped.
    for (const std::string& name : {to_standard_output ? "" : output, sheet}) {
        if (name.empty()) continue;
        if (std::string clash = output_replaces_input(name, inputs); !clash.empty()) {
            return *error = std::move(clash), false;
        }
    }
    // A folder is left out here, as the frame set is given `force_` and deals with the files
    // already in it.
    const bool one_file =
        !to_standard_output && (target == ExportTarget::GIF || target == ExportTarget::ONE_PNG);
    // For a folder or no target this says PNG, which has no effect, since the name paired with it
    // is then empty.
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
            // The writer gets a duplicate descriptor, so closing that one leaves standard output,
            // or the descriptor of gif_output_, open.
            gif_ = std::make_unique<GifAnimationWriter>(
                dup(to_standard_output ? STDOUT_FILENO : gif_output_->fd()), shape_.width, shape_.height);
            // Frames go to the timer, not straight to gif_; the timer passes on the images it
            // keeps through this callback. It captures `this`, so the object must stay where it is
            // once open has run.
            gif_timer_ = std::make_unique<GifFrameTimer>(
                [this](std::span<const uint8_t> pixels, std::span<const uint8_t> palette, uint16_t delay_cs) {
                    return add_gif_image(pixels, palette, delay_cs);
                });
            break;
        case ExportTarget::FOLDER: {
            struct stat existing {};
            // An ordinary file called `out` reaches this point as a folder target, because it has
            // no extension. A path that does not exist passes.
            if (stat(output.c_str(), &existing) == 0 && !S_ISDIR(existing.st_mode)) {
                return *error = output + ": not a folder (the output can be " + SUPPORTED_OUTPUTS + ")",
                       false;
            }
            // is_frame_file_name has to keep matching the names add_frame builds; change the two
            // together.
            frame_set_.emplace(output, is_frame_file_name, inputs, OutputKind::PNG, force_);
            if (!frame_set_->ready()) return *error = frame_set_->error(), false;
            break;
        }
        case ExportTarget::ONE_PNG:
            png_output_.emplace(output);
            if (!png_output_->ready()) return *error = png_output_->error(), false;
            // Without this target png_frame_ stays -1, which no frame index equals.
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

// Hands the frame to each output that open set up. The target is not stored: the members that hold
// a value decide. The first failure returns at once, and the outputs after it do not get the
// frame.
bool ExportOutputs::add_frame(const ExportFrame& frame, int32_t index, int64_t start_cs, std::string* error) {
    if (gif_timer_) {
        const bool indexed = frame.rgb == nullptr;
        const std::span<const uint8_t> pixels =
            indexed
                ? std::span<const uint8_t>(frame.indices, static_cast<size_t>(shape_.width) * shape_.height)
                : std::span<const uint8_t>(frame.rgb->rgb);
        // An empty palette is how add_gif_image learns that the pixels are RGB.
        const std::span<const uint8_t> palette =
            indexed ? std::span<const uint8_t>(frame.palette) : std::span<const uint8_t>();
        // The callback can only return false, so add_gif_image leaves the reason in gif_error_.
        if (!gif_timer_->add(pixels, palette, start_cs)) {
            return *error = gif_name_ + ": " + gif_error_, false;
        }
    }
    if (frame_set_) {
        char name[32];
        // Files count from 1: index 0 gives frame_0001.png and index 9999 gives frame_10000.png.
        // The longest int still fits in 32 bytes.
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
    // Having no sheet counts as success.
    const bool sheet_added =
        !sheet_ || (frame.rgb != nullptr ? sheet_->add_rgb_frame(frame.rgb->rgb.data())
                                         : sheet_->add_frame(frame.indices, frame.palette.data()));
    if (!sheet_added) {
        return *error = sheet_output_->target() + ": " + sheet_->error(), false;
    }
    return true;
}

// First every stream is completed, then the files take their names, so an encoding error in one
// output comes before any commit. The timer finishes ahead of gif_, because it may still hand over
// an image. A GIF on standard output has no gif_output_ and nothing to commit.
bool ExportOutputs::finish(int64_t end_cs, std::string* error) {
    if (gif_timer_ && !gif_timer_->finish(end_cs)) return *error = gif_name_ + ": " + gif_error_, false;
    if (gif_ && !gif_->finish()) return *error = gif_name_ + ": " + gif_->error(), false;
    if (sheet_ && !sheet_->finish()) return *error = sheet_output_->target() + ": " + sheet_->error(), false;
    if (gif_output_ && !gif_output_->commit()) return *error = gif_output_->error(), false;
    if (frame_set_ && !frame_set_->commit()) return *error = frame_set_->error(), false;
    if (png_output_ && !png_output_->commit()) return *error = png_output_->error(), false;
    if (sheet_output_ && !sheet_output_->commit()) return *error = sheet_output_->error(), false;
    return true;
}

// Runs inside the timer's add or finish, and so reports through gif_error_, which add_frame and
// finish prefix with the GIF's name.
bool ExportOutputs::add_gif_image(std::span<const uint8_t> pixels, std::span<const uint8_t> palette,
                                  uint16_t delay_cs) {
    ColorMap colors{};
    const uint8_t* indices = pixels.data();
    if (palette.empty()) {
        gif_rgb_.width = shape_.width;
        gif_rgb_.height = shape_.height;
        // quantize_frame wants a Picture, so the pixels are copied into a member whose storage
        // serves the next image too.
        gif_rgb_.rgb.assign(pixels.begin(), pixels.end());
        if (!quantize_frame(gif_rgb_, &gif_indices_, &colors, &gif_error_)) return false;
        indices = gif_indices_.data();
    } else {
        // The span was made from a whole ColorMap in add_frame, so it fits `colors`.
        std::copy(palette.begin(), palette.end(), colors.begin());
    }
    if (gif_->add_frame(indices, colors, delay_cs)) return true;
    return gif_error_ = gif_->error(), false;
}
