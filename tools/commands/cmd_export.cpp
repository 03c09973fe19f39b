// SPDX-License-Identifier: MIT
// flitool export, as flitool-export runs it: many files at once, or one
// animation as image files or as a video, as its options and output name
// ask. The export's help is in the command table, as every command's is.
#include "tools/commands/cmd_export.h"

#include "tools/commands/command_line.h"
#include "tools/commands/export_batch.h"
#include "tools/commands/export_frames.h"
#include "tools/commands/export_video.h"

namespace {

constexpr CommandOption OPTIONS[] = {
    // Every single export.
    {"--max-frames", "N"},
    {"--fps", "F"},
    {"--speed", "N"},
    {"--to", "EXT"},
    {"--force", nullptr},
    // Image files.
    {"--frame", "N"},
    {"--sheet", "SHEET.png"},
    {"--strict", nullptr},
    // Videos.
    {"--voice", "SOUND"},
    {"--loops", "N"},
    {"--max-seconds", "S"},
    {"--size", "WxH"},
    {"--native", nullptr},
    {"--pixel-aspect", "file|crt|square"},
    {"--lossless", nullptr},
    {"--crf", "N"},
    {"--preset", "NAME"},
};

}  // namespace

std::span<const CommandOption> export_options() {
    return OPTIONS;
}

int export_command(int argc, char** argv) {
    if (export_batch_wanted(argc, argv)) return export_batch(argc, argv);
    CommandLine line;
    if (const int status = command_line_read(argc, argv, OPTIONS, &line); status >= 0) return status;
    return export_video_wanted(line) ? export_video(line) : export_frames(line);
}
