// flitool export: the frames of an FLI file as an animated GIF, as one
// indexed PNG per frame, or as a contact sheet.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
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
#include "tools/commands/command_table.h"
#include "tools/commands/screen_owner.h"
#include "tools/inspect/readable_text.h"
#include "tools/media/contact_sheet.h"
#include "tools/media/frame_delays.h"
#include "tools/media/frame_set_output.h"
#include "tools/media/gif_io.h"
#include "tools/media/picture.h"
#include "tools/media/png_io.h"
#include "tools/media/replacing_output.h"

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

void note_large_output(const std::string& output, int32_t frames) {
    if (output.empty() || frames < MANY_FRAMES || !isatty(STDERR_FILENO)) return;
    // Compressed frames rarely take more than their pixels and colour map.
    const double most_bytes = (double{FLI_PIXEL_BYTES} + 768.0) * frames;
    std::fprintf(stderr, "flitool export: %s: writing %d frames, up to %s; --max-frames N writes fewer\n",
                 output.c_str(), static_cast<int>(frames), size_text(most_bytes).c_str());
}

bool ends_with_gif(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".gif";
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

// Everything one export writes. Each file is written beside its final name
// and takes that name only when every file is complete; the frames of a
// folder export take their places as one set.
class ExportOutputs {
public:
    bool open(const std::string& output, const std::string& sheet, int32_t frames, std::string* error) {
        if (!output.empty() && ends_with_gif(output)) {
            gif_output_.emplace(output);
            if (!gif_output_->ready()) return *error = gif_output_->error(), false;
            gif_ = std::make_unique<GifAnimationWriter>(dup(gif_output_->fd()), FLI_WIDTH, FLI_HEIGHT);
        } else if (!output.empty()) {
            frame_set_.emplace(output, is_frame_file_name);
            if (!frame_set_->ready()) return *error = frame_set_->error(), false;
        }
        if (!sheet.empty()) {
            sheet_output_.emplace(sheet);
            if (!sheet_output_->ready()) return *error = sheet_output_->error(), false;
            std::FILE* file = sheet_output_->stream();
            if (file == nullptr) return *error = sheet + ": " + std::strerror(errno), false;
            sheet_ = std::make_unique<ContactSheetWriter>(file, frames, FLI_WIDTH, FLI_HEIGHT);
        }
        return true;
    }

    // `palette` is the frame's colour map in 8-bit levels.
    bool add_frame(const Screen& screen, const std::array<uint8_t, 768>& palette, int32_t index,
                   uint16_t delay_cs, std::string* error) {
        if (gif_ && !gif_->add_frame(screen.pixels, palette, delay_cs)) {
            return *error = gif_output_->target() + ": " + gif_->error(), false;
        }
        if (frame_set_) {
            char name[32];
            std::snprintf(name, sizeof name, "frame_%04d.png", static_cast<int>(index + 1));
            const auto write_png = [&](std::FILE* file, std::string* why) {
                PngRowWriter png(file, FLI_WIDTH, FLI_HEIGHT, PngKind::INDEXED, &palette);
                bool ok = true;
                for (int32_t y = 0; y < FLI_HEIGHT && ok; ++y)
                    ok = png.write_row(screen.pixels + y * FLI_WIDTH);
                if (!ok || !png.finish()) return *why = png.error(), false;
                return true;
            };
            if (!frame_set_->write_file(name, write_png, error)) return false;
        }
        if (sheet_ && !sheet_->add_frame(screen.pixels, palette.data())) {
            return *error = sheet_output_->target() + ": " + sheet_->error(), false;
        }
        return true;
    }

    bool finish(std::string* error) {
        if (gif_ && !gif_->finish()) return *error = gif_output_->target() + ": " + gif_->error(), false;
        if (sheet_ && !sheet_->finish())
            return *error = sheet_output_->target() + ": " + sheet_->error(), false;
        if (gif_output_ && !gif_output_->commit()) return *error = gif_output_->error(), false;
        if (frame_set_ && !frame_set_->commit()) return *error = frame_set_->error(), false;
        if (sheet_output_ && !sheet_output_->commit()) return *error = sheet_output_->error(), false;
        return true;
    }

private:
    // Declared in the order that lets each writer close before its file
    // is removed.
    std::optional<ReplacingOutput> gif_output_, sheet_output_;
    std::optional<FrameSetOutput> frame_set_;
    std::unique_ptr<GifAnimationWriter> gif_;
    std::unique_ptr<ContactSheetWriter> sheet_;
};

}  // namespace

int flitool_export(int argc, char** argv) {
    std::string input, output, sheet;
    long max_frames = FLI_MAX_FRAMES;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sheet") == 0) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "flitool export: --sheet needs the name of a PNG file\n");
                return 2;
            }
            sheet = argv[++i];
        } else if (std::strcmp(argv[i], "--max-frames") == 0) {
            char* end = nullptr;
            max_frames = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : 0;
            if (i + 1 >= argc || end == argv[i + 1] || *end != '\0' || max_frames < 1) {
                std::fprintf(stderr, "flitool export: --max-frames takes a whole number above 0\n");
                return 2;
            }
            ++i;
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            std::fprintf(stderr, "flitool export: unknown option %s\n", argv[i]);
            return 2;
        } else if (input.empty()) {
            input = argv[i];
        } else if (output.empty()) {
            output = argv[i];
        } else {
            input.clear();
            break;
        }
    }
    if (input.empty() || (output.empty() && sheet.empty())) {
        std::fprintf(stderr,
                     "usage: flitool export FILE.fli OUT.gif|OUTDIR [--sheet SHEET.png] [--max-frames N]\n");
        return 2;
    }

    FliHeader header{};
    const int16_t opened = anim_open(input.c_str(), &header);
    if (opened < 0) return fail(input + ": " + anim_error_text(opened));
    const auto handle = static_cast<FileHandle>(opened);
    struct HandleCloser {
        FileHandle handle;
        ~HandleCloser() { file_close(handle); }
    } closer{handle};
    if (header.frames == 0) return fail(input + ": the file has no frames");
    const auto frames = static_cast<int32_t>(std::min<long>(header.frames, max_frames));
    note_large_output(output, frames);

    ScreenOwner screen(screen_alloc_full());
    if (!screen) return fail(anim_error_text(ERR_NO_MEMORY));
    // Frames that change only part of the image start from black.
    screen_clear(screen.get());
    std::memset(screen->color_map, 0, FLI_COLOR_MAP_BYTES);

    ExportOutputs outputs;
    std::string error;
    if (!outputs.open(output, sheet, frames, &error)) return fail(error);
    std::array<uint8_t, 768> palette{};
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
    if (!outputs.finish(&error)) return fail(error);
    return 0;
}
