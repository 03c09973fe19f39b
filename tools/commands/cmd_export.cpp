// flitool export: the frames of an FLI file as an animated GIF, as one
// indexed PNG per frame or for one frame, or as a contact sheet. The output
// name's extension says which.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "anim/errors.h"
#include "anim/fli_format.h"
#include "anim/reader.h"
#include "anim/screen.h"
#include "tools/commands/command_line.h"
#include "tools/commands/command_table.h"
#include "tools/commands/screen_owner.h"
#include "tools/media/contact_sheet.h"
#include "tools/media/file_identity.h"
#include "tools/media/file_names.h"
#include "tools/media/frame_delays.h"
#include "tools/media/gif_io.h"
#include "tools/media/picture.h"
#include "tools/media/png_io.h"
#include "tools/media/replacing_output.h"

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "flitool export: %s\n", message.c_str());
    return 1;
}

// What the output name asks for.
enum class ExportTarget { NONE, GIF, FOLDER, ONE_PNG, VIDEO };

constexpr const char* SUPPORTED_OUTPUTS = "NAME.gif, a folder, or NAME.png with --frame N";

// The target `output` names; on a name that cannot be written, NONE with
// the reason in `error`.
ExportTarget export_target(const std::string& output, bool one_frame, std::string* error) {
    if (output.empty()) {
        if (one_frame) *error = "--frame N writes one PNG file: give its name, NAME.png";
        return ExportTarget::NONE;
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
    } else if (extension == ".mp4" || extension == ".mkv" || extension == ".webm" || extension == ".mov") {
        target = ExportTarget::VIDEO;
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

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Closes the file and says whether everything written reached it.
bool close_checked(FilePtr* file) {
    std::FILE* raw = file->release();
    const bool ok = std::ferror(raw) == 0;
    return std::fclose(raw) == 0 && ok;
}

// Everything one export writes. Each file is written beside its final name
// and takes that name only when every file is complete.
class ExportOutputs {
public:
    explicit ExportOutputs(std::string input) : input_(std::move(input)) {}
    ~ExportOutputs() {
        // A folder made for frames that never came is taken away again.
        frame_outputs_.clear();
        if (made_directory_ && !committed_) rmdir(directory_.c_str());
    }

    // `frame` is the one frame a ONE_PNG target gets (0 for the first).
    bool open(ExportTarget target, const std::string& output, int32_t frame, const std::string& sheet,
              int32_t frames, std::string* error) {
        const std::vector<std::string> inputs = {input_};
        for (const std::string& name : {output, sheet}) {
            if (name.empty()) continue;
            if (std::string clash = output_replaces_input(name, inputs); !clash.empty()) {
                return *error = std::move(clash), false;
            }
        }
        switch (target) {
            case ExportTarget::GIF:
                gif_name_ = output;
                gif_output_.emplace(output);
                if (!gif_output_->ready()) return *error = gif_output_->error(), false;
                gif_ = std::make_unique<GifAnimationWriter>(gif_output_->write_path(), FLI_WIDTH, FLI_HEIGHT);
                break;
            case ExportTarget::FOLDER:
                if (!open_directory(output, error)) return false;
                break;
            case ExportTarget::ONE_PNG:
                png_name_ = output;
                png_frame_ = frame;
                break;
            case ExportTarget::VIDEO:
                // Video containers go to a video exporter; this build has none.
                return *error = output + ": video files are not written by this build; the output can be " +
                                SUPPORTED_OUTPUTS,
                       false;
            case ExportTarget::NONE:
                break;
        }
        if (!sheet.empty()) {
            sheet_name_ = sheet;
            sheet_output_.emplace(sheet);
            if (!sheet_output_->ready()) return *error = sheet_output_->error(), false;
            sheet_file_.reset(std::fopen(sheet_output_->write_path().c_str(), "wb"));
            if (!sheet_file_) return *error = sheet + ": " + std::strerror(errno), false;
            sheet_ = std::make_unique<ContactSheetWriter>(sheet_file_.get(), frames, FLI_WIDTH, FLI_HEIGHT);
        }
        return true;
    }

    // `palette` is the frame's colour map in 8-bit levels.
    bool add_frame(const Screen& screen, const std::array<uint8_t, 768>& palette, int32_t index,
                   uint16_t delay_cs, std::string* error) {
        if (gif_ && !gif_->add_frame(screen.pixels, palette, delay_cs)) {
            return *error = gif_name_ + ": " + gif_->error(), false;
        }
        if (!directory_.empty()) {
            char name[32];
            std::snprintf(name, sizeof name, "/frame_%04d.png", static_cast<int>(index + 1));
            if (!write_frame_png(directory_ + name, screen, palette, error)) return false;
        }
        if (!png_name_.empty() && index == png_frame_ &&
            !write_frame_png(png_name_, screen, palette, error)) {
            return false;
        }
        if (sheet_ && !sheet_->add_frame(screen.pixels, palette.data())) {
            return *error = sheet_name_ + ": " + sheet_->error(), false;
        }
        return true;
    }

    bool finish(std::string* error) {
        if (gif_ && !gif_->finish()) return *error = gif_name_ + ": " + gif_->error(), false;
        if (sheet_ && !sheet_->finish()) return *error = sheet_name_ + ": " + sheet_->error(), false;
        if (sheet_file_ && !close_checked(&sheet_file_)) {
            return *error = sheet_name_ + ": " + std::strerror(errno), false;
        }
        committed_ = true;
        if (gif_output_ && !gif_output_->commit()) return *error = gif_output_->error(), false;
        for (ReplacingOutput& frame_output : frame_outputs_) {
            if (!frame_output.commit()) return *error = frame_output.error(), false;
        }
        if (sheet_output_ && !sheet_output_->commit()) return *error = sheet_output_->error(), false;
        return true;
    }

private:
    bool open_directory(const std::string& path, std::string* error) {
        directory_ = path;
        struct stat existing {};
        if (stat(path.c_str(), &existing) == 0) {
            if (S_ISDIR(existing.st_mode)) return true;
            return *error = path + ": not a folder (the output can be " + SUPPORTED_OUTPUTS + ")", false;
        }
        if (mkdir(path.c_str(), 0777) != 0) return *error = path + ": " + std::strerror(errno), false;
        made_directory_ = true;
        return true;
    }

    // One indexed PNG of the frame with its own palette.
    bool write_frame_png(const std::string& path, const Screen& screen,
                         const std::array<uint8_t, 768>& palette, std::string* error) {
        if (std::string clash = output_replaces_input(path, {input_}); !clash.empty()) {
            return *error = std::move(clash), false;
        }
        frame_outputs_.emplace_back(path);
        ReplacingOutput& output = frame_outputs_.back();
        if (!output.ready()) return *error = output.error(), false;
        FilePtr file(std::fopen(output.write_path().c_str(), "wb"));
        if (!file) return *error = path + ": " + std::strerror(errno), false;
        PngRowWriter png(file.get(), FLI_WIDTH, FLI_HEIGHT, PngKind::INDEXED, &palette);
        bool ok = true;
        for (int32_t y = 0; y < FLI_HEIGHT && ok; ++y) ok = png.write_row(screen.pixels + y * FLI_WIDTH);
        if (!ok || !png.finish()) return *error = path + ": " + png.error(), false;
        if (!close_checked(&file)) return *error = path + ": " + std::strerror(errno), false;
        return true;
    }

    // Declared in the order that lets each writer close before its file
    // is removed.
    std::string input_;
    std::string gif_name_, sheet_name_, directory_, png_name_;
    int32_t png_frame_ = -1;
    bool made_directory_ = false, committed_ = false;
    std::optional<ReplacingOutput> gif_output_, sheet_output_;
    std::unique_ptr<GifAnimationWriter> gif_;
    std::vector<ReplacingOutput> frame_outputs_;
    FilePtr sheet_file_;
    std::unique_ptr<ContactSheetWriter> sheet_;
};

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
    static constexpr CommandOption OPTIONS[] = {
        {"--frame", "N"}, {"--sheet", "SHEET.png"}, {"--strict", nullptr}};
    CommandLine line;
    if (const int status = command_line_read(argc, argv, OPTIONS, &line); status >= 0) return status;
    const std::string sheet = line.has("--sheet") ? line.value("--sheet") : "";
    if (line.names.empty() || line.names.size() > 2 || (line.names.size() == 1 && sheet.empty())) {
        return command_usage_error("export", "give one FLI file and an output");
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
    std::string error;
    const ExportTarget target = export_target(output, one_frame >= 0, &error);
    if (!error.empty()) return fail(error);

    FliHeader header{};
    const int16_t opened = anim_open(input.c_str(), &header);
    if (opened < 0) return fail(input + ": " + anim_error_text(opened));
    const auto handle = static_cast<FileHandle>(opened);
    struct HandleCloser {
        FileHandle handle;
        ~HandleCloser() { file_close(handle); }
    } closer{handle};
    const int32_t frames = header.frames;
    if (frames == 0) return fail(input + ": the file has no frames");
    if (one_frame >= frames) {
        return fail(input + ": has " + std::to_string(frames) + " frames, no frame " +
                    std::to_string(one_frame + 1));
    }

    ScreenOwner screen(screen_alloc_full());
    if (!screen) return fail(anim_error_text(ERR_NO_MEMORY));
    // Frames that change only part of the image start from black.
    screen_clear(screen.get());
    std::memset(screen->color_map, 0, FLI_COLOR_MAP_BYTES);

    ExportOutputs outputs(input);
    if (!outputs.open(target, output, one_frame, sheet, frames, &error)) return fail(error);
    // One frame needs only the frames up to it.
    const int32_t last = target == ExportTarget::ONE_PNG && sheet.empty() ? one_frame + 1 : frames;
    std::array<uint8_t, 768> palette{};
    for (int32_t index = 0; index < last; ++index) {
        const ErrCode read = anim_read_frame(handle, screen.get(), 0);
        if (read < 0) {
            const std::string reason =
                input + ": frame " + std::to_string(index + 1) + ": " + anim_error_text(read);
            // A damaged file keeps the frames before the damage, unless
            // --strict asks for all or nothing or no frame would be written.
            if (strict || index == 0 || (target == ExportTarget::ONE_PNG && index <= one_frame)) {
                return fail(reason);
            }
            if (!outputs.finish(&error)) return fail(error);
            return fail(reason + "; the " + std::to_string(index) + " frames before it are written");
        }
        // The DAC takes 6 bits of each level.
        for (size_t i = 0; i < 768; ++i) palette[i] = level_expand_6bit(screen->color_map[i] & 0x3F);
        if (!outputs.add_frame(*screen, palette, index, frame_delay_cs(header.speed, index), &error)) {
            return fail(error);
        }
    }
    if (!outputs.finish(&error)) return fail(error);
    return 0;
}
