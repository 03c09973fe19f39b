#include "tools/commands/command_table.h"

#include <cstring>

namespace {

// A new user starts with the demo, looks inside files, then makes and
// converts them.
constexpr FlitoolCommand COMMANDS[] = {
    {"demo", "DIR", "write the demo animation and tune into DIR", flitool_demo},
    {"info", "[--json] FILE.fli", "header, frame records, ring frame, play time, warnings", flitool_info},
    {"dump", "FILE.fli > STATES",
     "64,000 pixel bytes and 768 colour-map bytes after every record, to standard output", flitool_dump},
    {"make", "[--speed N] [--fit] [--dither] OUT.fli INPUT...",
     "an animation from PNG frames or one animated GIF", flitool_make},
    {"export", "FILE.fli OUT.gif|OUTDIR [--sheet SHEET.png] [--max-frames N]",
     "the frames as an animated GIF, PNG files or a contact sheet", flitool_export},
    {"voc", "FILE.voc [--json] | FILE.voc OUT.wav [--max-seconds S]",
     "list a voice file's blocks, or write its sound as WAV", flitool_voc},
};

}  // namespace

std::span<const FlitoolCommand> flitool_commands() {
    return COMMANDS;
}

const FlitoolCommand* flitool_find_command(const char* name) {
    for (const FlitoolCommand& command : COMMANDS) {
        if (std::strcmp(command.name, name) == 0) return &command;
    }
    return nullptr;
}
