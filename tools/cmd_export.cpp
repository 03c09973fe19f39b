// flitool export: the frames of an FLI file as an animated GIF, as one
// indexed PNG per frame, or as a contact sheet.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "anim/errors.h"
#include "anim/fli_format.h"
#include "anim/reader.h"
#include "anim/screen.h"
#include "tools/command_registry.h"
#include "tools/contact_sheet.h"
#include "tools/frame_delays.h"
#include "tools/gif_io.h"
#include "tools/media/video_export.h"
#include "tools/picture.h"
#include "tools/png_io.h"
#include "tools/replacing_output.h"
#include "tools/screen_owner.h"

namespace {

// Returns 1 so that a caller can report and leave in one statement; wrong usage returns 2 instead.
int fail(const std::string& message) {
    std::fprintf(stderr, "flitool export: %s\n", message.c_str());
    return 1;
}

// Compares the last four characters in lower case, so `clip.GIF` counts. The cast to unsigned char
// is needed because tolower is undefined for negative values other than EOF.
bool ends_with_gif(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".gif";
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Closes the file and says whether everything written reached it.
bool close_checked(FilePtr* file) {
    // release() empties the FilePtr first, so its deleter cannot close the stream a second time.
    // ferror has to be asked before fclose ends the stream, and the result of fclose counts too,
    // since buffered bytes may be written only then. The FilePtr must hold an open stream.
    std::FILE* raw = file->release();
    const bool ok = std::ferror(raw) == 0;
    return std::fclose(raw) == 0 && ok;
}

// Everything one export writes. Each file is written beside its final name
// and takes that name only when every file is complete.
class ExportOutputs {
public:
    // rmdir removes only an empty folder, so the unfinished frame files have to go first. Members
    // are destroyed after this body, too late for that, hence the explicit clear.
    ~ExportOutputs() {
        // A folder made for frames that never came is taken away again.
        frame_outputs_.clear();
        if (made_directory_ && !committed_) rmdir(directory_.c_str());
    }

    // A name ending in .gif selects the animation, another name a folder of PNG files, and an
    // empty one neither. The sheet is independent and may stand alone. In `return *error = text,
    // false` the assignment comes first and the comma then yields false.
    bool open(const std::string& output, const std::string& sheet, int32_t frames, std::string* error) {
        if (!output.empty() && ends_with_gif(output)) {
            gif_name_ = output;
            gif_output_.emplace(output);
            if (!gif_output_->ready()) return *error = gif_output_->error(), false;
            gif_ = std::make_unique<GifAnimationWriter>(gif_output_->write_path(), FLI_WIDTH, FLI_HEIGHT);
        } else if (!output.empty() && !open_directory(output, error)) {
            return false;
        }
        if (!sheet.empty()) {
            sheet_name_ = sheet;
            sheet_output_.emplace(sheet);
            if (!sheet_output_->ready()) return *error = sheet_output_->error(), false;
            sheet_file_.reset(std::fopen(sheet_output_->write_path().c_str(), "wb"));
            if (!sheet_file_) return *error = sheet + ": " + std::strerror(errno), false;
            // Works on a borrowed stream: sheet_file_ keeps ownership and is closed in finish
            // after the writer is done.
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
            // Index 0 gives frame_0001.png. Four digits are a minimum, so index 9999 gives
            // frame_10000.png.
            std::snprintf(name, sizeof name, "/frame_%04d.png", static_cast<int>(index + 1));
            if (!write_frame_png(directory_ + name, screen, palette, error)) return false;
        }
        if (sheet_ && !sheet_->add_frame(screen.pixels, palette.data())) {
            return *error = sheet_name_ + ": " + sheet_->error(), false;
        }
        return true;
    }

    // Works in two phases: first the GIF and sheet are completed and the sheet's stream closed,
    // then the final names are taken. The frame PNGs were already completed in write_frame_png. An
    // error in the first phase returns before any commit.
    bool finish(std::string* error) {
        if (gif_ && !gif_->finish()) return *error = gif_name_ + ": " + gif_->error(), false;
        if (sheet_ && !sheet_->finish()) return *error = sheet_name_ + ": " + sheet_->error(), false;
        if (sheet_file_ && !close_checked(&sheet_file_)) {
            return *error = sheet_name_ + ": " + std::strerror(errno), false;
        }
        // Set before the first commit, because from here on the folder may hold finished frames
        // and the destructor must leave it.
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
        // A folder that already exists is used as it is; made_directory_ stays false, so the
        // destructor does not try to remove it.
        if (stat(path.c_str(), &existing) == 0) {
            if (S_ISDIR(existing.st_mode)) return true;
            return *error = path + ": not a directory (a GIF name ends in .gif)", false;
        }
        if (mkdir(path.c_str(), 0777) != 0) return *error = path + ": " + std::strerror(errno), false;
        made_directory_ = true;
        return true;
    }

    // One indexed PNG of the frame with its own palette.
    bool write_frame_png(const std::string& path, const Screen& screen,
                         const std::array<uint8_t, 768>& palette, std::string* error) {
        // The entry waits in frame_outputs_ until finish commits it. The reference below holds
        // only until the next emplace_back, which may move the entries.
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
    std::string gif_name_, sheet_name_, directory_;
    bool made_directory_ = false, committed_ = false;
    std::optional<ReplacingOutput> gif_output_, sheet_output_;
    std::unique_ptr<GifAnimationWriter> gif_;
    std::vector<ReplacingOutput> frame_outputs_;
    FilePtr sheet_file_;
    std::unique_ptr<ContactSheetWriter> sheet_;
};

int run_export(int argc, char** argv) {
    // Asked before the options are parsed, because the loop below would turn `--voice` away as
    // unknown.
    if (video_export_wanted(argc, argv)) return video_export_command(argc, argv);
    std::string input, output, sheet;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sheet") == 0) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "flitool export: --sheet needs the name of a PNG file\n");
                return 2;
            }
            // Takes the next argument whatever it looks like; ++i keeps the loop from reading it
            // again as a file name.
            sheet = argv[++i];
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            std::fprintf(stderr, "flitool export: unknown option %s\n", argv[i]);
            return 2;
        } else if (input.empty()) {
            input = argv[i];
        } else if (output.empty()) {
            output = argv[i];
        } else {
            // A third name empties `input`, so the check below prints the usage.
            input.clear();
            break;
        }
    }
    if (input.empty() || (output.empty() && sheet.empty())) {
        std::fprintf(stderr, "usage: flitool export FILE.fli OUT.gif|OUTDIR [--sheet SHEET.png]\n");
        return 2;
    }

    FliHeader header{};
    const int16_t opened = anim_open(input.c_str(), &header);
    if (opened < 0) return fail(input + ": " + anim_error_text(opened));
    const auto handle = static_cast<FileHandle>(opened);
    // Closes the input on every return below. Being declared before `outputs`, it is destroyed
    // after them.
    struct HandleCloser {
        FileHandle handle;
        ~HandleCloser() { file_close(handle); }
    } closer{handle};
    const int32_t frames = header.frames;
    // Checked before the outputs are opened, so an empty animation creates no file or folder.
    if (frames == 0) return fail(input + ": the file has no frames");

    ScreenOwner screen(screen_alloc_full());
    if (!screen) return fail(anim_error_text(ERR_NO_MEMORY));
    // Frames that change only part of the image start from black.
    screen_clear(screen.get());
    std::memset(screen->color_map, 0, FLI_COLOR_MAP_BYTES);

    ExportOutputs outputs;
    std::string error;
    if (!outputs.open(output, sheet, frames, &error)) return fail(error);
    std::array<uint8_t, 768> palette{};
    // One Screen serves the whole loop, since a frame may store only what changed. The loop stops
    // at the header's count, so the ring frame stored after these is not exported.
    for (int32_t index = 0; index < frames; ++index) {
        const ErrCode read = anim_read_frame(handle, screen.get(), 0);
        if (read < 0)
            return fail(input + ": frame " + std::to_string(index + 1) + ": " + anim_error_text(read));
        // The DAC takes 6 bits of each level.
        for (size_t i = 0; i < 768; ++i) palette[i] = level_expand_6bit(screen->color_map[i] & 0x3F);
        if (!outputs.add_frame(*screen, palette, index, frame_delay_cs(header.speed, index), &error)) {
            return fail(error);
        }
    }
    // The outputs take their final names only here; an earlier return leaves them uncommitted for
    // the destructor to clear up.
    if (!outputs.finish(&error)) return fail(error);
    return 0;
}

const FlitoolCommandRegistration registration(
    {"export",
     "export FILE.fli OUT.gif|OUTDIR [--sheet SHEET.png]   the frames as an "
     "animated GIF, PNG files or a contact sheet\n"
     "  flitool export FILE.fli [--voice VOICE.voc] OUT.mp4|.mkv|.webm|.mov   a video as trelk plays it",
     run_export});

}  // namespace
