// flitool dump: the decoder's state after every frame record, for checking
// it from outside. After each record, in file order, standard output gets the
// Screen's 64,000 pixel bytes and then its 768 colour-map bytes; the Screen
// starts all zero and colours are not uploaded.
#include <cstdio>

#include "anim/reader.h"
#include "anim/screen.h"
#include "pcsvc/block_ops.h"
#include "pcsvc/file_services.h"
#include "tools/commands/command_line.h"
#include "tools/commands/command_table.h"

namespace {

int fail(const char* path, ErrCode code) {
    std::fprintf(stderr, "flitool dump: %s: %s\n", path, anim_error_text(code));
    return 1;
}

bool write_state(const Screen* screen) {
    return std::fwrite(screen->pixels, 1, FLI_PIXEL_BYTES, stdout) == FLI_PIXEL_BYTES &&
           std::fwrite(screen->color_map, 1, FLI_COLOR_MAP_BYTES, stdout) == FLI_COLOR_MAP_BYTES;
}

// 0 when the file ends exactly after a record (or after the header when it
// has none), else 1 with the reason on standard error.
int dump_records(const char* path, FileHandle handle, Screen* screen) {
    int32_t length = file_seek(handle, 0, SEEK_FROM_END);
    if (length < 0 || file_seek(handle, sizeof(FliHeader), SEEK_FROM_START) < 0) return fail(path, ERR_SEEK);
    while (file_tell(handle) < length) {
        ErrCode result = anim_read_frame(handle, screen, 0);
        if (result < 0) return fail(path, result);
        // flitool's main says what became of standard output.
        if (!write_state(screen)) return 1;
    }
    return 0;
}

}  // namespace

int flitool_dump(int argc, char** argv) {
    CommandLine line;
    if (const int status = command_line_read(argc, argv, {}, &line); status >= 0) return status;
    if (line.names.size() != 1) return command_usage_error("dump", "give one FLI file");
    FliHeader header;
    const std::string& path = line.names[0];
    int16_t opened = anim_open(path.c_str(), &header);
    if (opened < 0) return fail(path.c_str(), opened);
    auto handle = static_cast<FileHandle>(opened);
    Screen* screen = screen_alloc_full();
    int status = 1;
    if (screen == nullptr) {
        status = fail(path.c_str(), ERR_NO_MEMORY);
    } else {
        screen_clear(screen);
        clear_bytes(screen->color_map, FLI_COLOR_MAP_BYTES);
        status = dump_records(path.c_str(), handle, screen);
    }
    screen_free(screen);
    file_close(handle);
    return status;
}
