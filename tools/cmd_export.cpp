// flitool export: the frames of an FLI file as an animated GIF, as one
// indexed PNG per frame, or as a contact sheet.
#include <sys/stat.h>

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
#include "tools/picture.h"
#include "tools/png_io.h"
#include "tools/replacing_output.h"

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "flitool export: %s\n", message.c_str());
    return 1;
}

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
    std::FILE* raw = file->release();
    const bool ok = std::ferror(raw) == 0;
    return std::fclose(raw) == 0 && ok;
}

struct ScreenRelease {
    void operator()(Screen* screen) const { screen_free(screen); }
};

// One indexed PNG of the frame with its own palette, written beside its
// final name and renamed only when the whole export has succeeded.
bool write_frame_png(const std::string& path, const Screen& screen, const std::array<uint8_t, 768>& palette,
                     std::vector<ReplacingOutput>* outputs, std::string* error) {
    outputs->emplace_back(path);
    ReplacingOutput& output = outputs->back();
    if (!output.ready()) {
        *error = output.error();
        return false;
    }
    FilePtr file(std::fopen(output.write_path().c_str(), "wb"));
    if (!file) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    PngRowWriter png(file.get(), FLI_WIDTH, FLI_HEIGHT, PngKind::INDEXED, &palette);
    bool ok = true;
    for (int32_t y = 0; y < FLI_HEIGHT && ok; ++y) ok = png.write_row(screen.pixels + y * FLI_WIDTH);
    ok = ok && png.finish();
    if (!ok) {
        *error = path + ": " + png.error();
        return false;
    }
    if (!close_checked(&file)) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool make_directory(const std::string& path, std::string* error) {
    struct stat existing {};
    if (stat(path.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) return true;
        *error = path + ": not a directory (a GIF name ends in .gif)";
        return false;
    }
    if (mkdir(path.c_str(), 0777) != 0) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

int run_export(int argc, char** argv) {
    std::string input, output, sheet;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sheet") == 0) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "flitool export: --sheet needs the name of a PNG file\n");
                return 2;
            }
            sheet = argv[++i];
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
        std::fprintf(stderr, "usage: flitool export FILE.fli OUT.gif|OUTDIR [--sheet SHEET.png]\n");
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
    const int32_t frames = header.frames;
    if (frames == 0) return fail(input + ": the file has no frames");

    std::unique_ptr<Screen, ScreenRelease> screen(screen_alloc_full());
    if (!screen) return fail(anim_error_text(ERR_NO_MEMORY));
    // Frames that change only part of the image start from black.
    screen_clear(screen.get());
    std::memset(screen->color_map, 0, FLI_COLOR_MAP_BYTES);

    std::string error;
    std::optional<ReplacingOutput> gif_output;
    std::unique_ptr<GifAnimationWriter> gif;
    std::vector<ReplacingOutput> frame_outputs;
    const bool to_gif = !output.empty() && ends_with_gif(output);
    const bool to_directory = !output.empty() && !to_gif;
    if (to_gif) {
        gif_output.emplace(output);
        if (!gif_output->ready()) return fail(gif_output->error());
        gif = std::make_unique<GifAnimationWriter>(gif_output->write_path(), FLI_WIDTH, FLI_HEIGHT);
    }
    if (to_directory && !make_directory(output, &error)) return fail(error);
    std::optional<ReplacingOutput> sheet_output;
    FilePtr sheet_file;
    std::unique_ptr<ContactSheetWriter> contact_sheet;
    if (!sheet.empty()) {
        sheet_output.emplace(sheet);
        if (!sheet_output->ready()) return fail(sheet_output->error());
        sheet_file.reset(std::fopen(sheet_output->write_path().c_str(), "wb"));
        if (!sheet_file) return fail(sheet + ": " + std::strerror(errno));
        contact_sheet = std::make_unique<ContactSheetWriter>(sheet_file.get(), frames, FLI_WIDTH, FLI_HEIGHT);
    }

    std::array<uint8_t, 768> palette{};
    for (int32_t index = 0; index < frames; ++index) {
        const ErrCode read = anim_read_frame(handle, screen.get(), 0);
        if (read < 0)
            return fail(input + ": frame " + std::to_string(index + 1) + ": " + anim_error_text(read));
        for (size_t i = 0; i < 768; ++i) palette[i] = level_expand_6bit(screen->color_map[i] & 0x3F);
        if (gif && !gif->add_frame(screen->pixels, palette, frame_delay_cs(header.speed, index))) {
            return fail(output + ": " + gif->error());
        }
        if (to_directory) {
            char name[32];
            std::snprintf(name, sizeof name, "/frame_%04d.png", static_cast<int>(index + 1));
            if (!write_frame_png(output + name, *screen, palette, &frame_outputs, &error)) return fail(error);
        }
        if (contact_sheet && !contact_sheet->add_frame(screen->pixels, palette.data())) {
            return fail(sheet + ": " + contact_sheet->error());
        }
    }

    if (gif && !gif->finish()) return fail(output + ": " + gif->error());
    if (contact_sheet) {
        if (!contact_sheet->finish()) return fail(sheet + ": " + contact_sheet->error());
        if (!close_checked(&sheet_file)) return fail(sheet + ": " + std::strerror(errno));
    }
    // Everything is complete: now the new files take their names.
    if (gif_output && !gif_output->commit()) return fail(gif_output->error());
    for (ReplacingOutput& frame_output : frame_outputs) {
        if (!frame_output.commit()) return fail(frame_output.error());
    }
    if (sheet_output && !sheet_output->commit()) return fail(sheet_output->error());
    return 0;
}

const FlitoolCommandRegistration registration(
    {"export",
     "export FILE.fli OUT.gif|OUTDIR [--sheet SHEET.png]   the frames as an "
     "animated GIF, PNG files or a contact sheet",
     run_export});

}  // namespace
