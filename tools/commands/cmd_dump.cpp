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

bool write_state(const Screen* screen) {
    return std::fwrite(screen->pixels, 1, FLI_PIXEL_BYTES, stdout) == FLI_PIXEL_BYTES &&
           std::fwrite(screen->color_map, 1, FLI_COLOR_MAP_BYTES, stdout) == FLI_COLOR_MAP_BYTES;
}

// 0 when the file ends exactly after a record (or after the header when it
// has none), else 1 with the reason on standard error.
int dump_records(FileHandle handle, Screen* screen) {
    int32_t length = file_seek(handle, 0, SEEK_FROM_END);
    if (length < 0 || file_seek(handle, sizeof(FliHeader), SEEK_FROM_START) < 0) {
        std::fprintf(stderr, "%s\n", anim_error_text(ERR_SEEK));
        return 1;
    }
    while (file_tell(handle) < length) {
        ErrCode result = anim_read_frame(handle, screen, 0);
        if (result < 0) {
            std::fprintf(stderr, "%s\n", anim_error_text(result));
            return 1;
        }
        if (!write_state(screen)) {
            std::fprintf(stderr, "flitool dump: cannot write to standard output\n");
            return 1;
        }
    }
    return 0;
}

}  // namespace

int flitool_dump(int argc, char** argv) {
    CommandLine line;
    if (const int status = command_line_read(argc, argv, {}, &line); status >= 0) return status;
    if (line.names.size() != 1) return command_usage_error("dump", "give one FLI file");
    FliHeader header;
    int16_t opened = anim_open(line.names[0].c_str(), &header);
    if (opened < 0) {
        std::fprintf(stderr, "%s\n", anim_error_text(opened));
        return 1;
    }
    auto handle = static_cast<FileHandle>(opened);
    Screen* screen = screen_alloc_full();
    int status = 1;
    if (screen == nullptr) {
        std::fprintf(stderr, "%s\n", anim_error_text(ERR_NO_MEMORY));
    } else {
        screen_clear(screen);
        clear_bytes(screen->color_map, FLI_COLOR_MAP_BYTES);
        status = dump_records(handle, screen);
    }
    screen_free(screen);
    file_close(handle);
    if (std::fflush(stdout) != 0 && status == 0) {
        std::fprintf(stderr, "flitool dump: cannot write to standard output\n");
        status = 1;
    }
    return status;
}
