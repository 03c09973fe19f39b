// SPDX-License-Identifier: MIT
// flitool dump: the decoder's state after every frame record, for checking
// it from outside. After each record, in file order, standard output gets
// the picture's width x height pixels as the picture holds them, then, for
// an indexed picture, its 768 colour-map bytes in the file's own levels
// (6-bit for FLI, 8-bit for FLC). Deep-colour pictures have no colour map to
// write: 15- and 16-bit pixels are little-endian words, 24-bit ones blue,
// green and red bytes. The picture starts all zero. A 320 x 200 FLI of
// 8-bit pixels is decoded as trelk decodes it.
#include <cstdio>
#include <string>

#include "tools/commands/command_line.h"
#include "tools/commands/command_table.h"
#include "tools/media/flic_records.h"

namespace {

int fail(const char* path, const std::string& reason) {
    std::fprintf(stderr, "flitool dump: %s: %s\n", path, reason.c_str());
    return 1;
}

bool write_state(const FlicRecords& records) {
    const auto pixel_bytes = static_cast<size_t>(records.pixel_bytes());
    if (std::fwrite(records.pixels(), 1, pixel_bytes, stdout) != pixel_bytes) return false;
    return !records.indexed() ||
           std::fwrite(records.color_map(), 1, FLI_COLOR_MAP_BYTES, stdout) == FLI_COLOR_MAP_BYTES;
}

}  // namespace

int flitool_dump(int argc, char** argv) {
    CommandLine line;
    if (const int status = command_line_read(argc, argv, {}, &line); status >= 0) return status;
    if (line.names.size() != 1) return command_usage_error("dump", "give one FLI or FLC file");
    const char* path = line.names[0].c_str();
    FlicRecords records;
    if (const ErrCode opened = records.open(path); opened != ERR_OK)
        return fail(path, flic_error_text(opened));
    // The states of the records before a damaged one stay on standard
    // output; the message and the status say that the file did not end well.
    for (int32_t record = 1; !records.at_end(); ++record) {
        if (const ErrCode read = records.next_in_file(); read < 0)
            return fail(path, flic_frame_problem(record, read));
        // flitool's main says what became of standard output.
        if (!write_state(records)) return 1;
    }
    return 0;
}
