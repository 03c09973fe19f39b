// SPDX-License-Identifier: MIT
// flitool voc: a voice file's blocks, or its sound as a WAV or FLAC file.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <span>
#include <string>

#include "tools/commands/command_line.h"
#include "tools/commands/command_numbers.h"
#include "tools/commands/command_table.h"
#include "tools/listing/readable_text.h"
#include "tools/listing/voc_listing.h"
#include "tools/media/input_bytes.h"
#include "tools/media/voc_sound_file.h"
#include "tools/outputs/file_identity.h"
#include "tools/outputs/file_names.h"
#include "tools/outputs/output_kind.h"
#include "tools/outputs/replacing_output.h"
#include "voc/voc_format.h"
#include "voc/voc_info.h"

namespace {

// Lists the blocks of a voice file as text or JSON when given one name, or writes its sound as WAV
// or FLAC when given two. The output name is checked before the input is opened, so a bad name
// costs no reading. The input is then taken in two steps, header first and the rest after, and
// parsed into a VocInfo that serves both the listing and the sound writer. Sound goes through a
// ReplacingOutput that is committed only after the whole write has succeeded. Every failure prints
// one message to stderr and gives a nonzero status.
int fail(const std::string& message) {
    std::fprintf(stderr, "flitool voc: %s\n", message.c_str());
    return 1;
}

// A file of repeats can unroll to days of sound: before a long write, a
// user at a terminal is told how much is coming and how to bound it.
constexpr double LARGE_OUTPUT_BYTES = 100e6;

// Stays silent unless stderr is a terminal, so logs and pipes don't get the note. As a measure,
// uncompressed 16-bit mono at 22050 Hz takes 44100 bytes a second and reaches the threshold after
// about 2268 seconds, or 38 minutes.
void note_large_output(const std::string& output, double bytes, double seconds) {
    if (bytes < LARGE_OUTPUT_BYTES || !isatty(STDERR_FILENO)) return;
    std::fprintf(stderr, "flitool voc: %s: writing %s (%s of sound); --max-seconds S writes less\n",
                 output.c_str(), size_text(bytes).c_str(), duration_text(seconds, 1).c_str());
}

}  // namespace

int flitool_voc(int argc, char** argv) {
    static constexpr CommandOption OPTIONS[] = {
        {"--json", nullptr}, {"--max-seconds", "S"}, {"--force", nullptr}};
    CommandLine line;
    if (const int status = command_line_read(argc, argv, OPTIONS, &line); status >= 0) return status;
    const bool json = line.has("--json");
    // Infinity stands for no limit, so the code below needs no separate case for a missing option.
    double max_seconds = std::numeric_limits<double>::infinity();
    if (line.has("--max-seconds")) {
        if (!command_above_zero(line.value("--max-seconds"), std::numeric_limits<double>::infinity(),
                                &max_seconds))
            return command_usage_error("voc", "--max-seconds takes a number of seconds above 0");
    }
    if (line.names.empty() || line.names.size() > 2)
        return command_usage_error("voc", "give one voice file and at most one output");
    if (json && line.names.size() == 2)
        return command_usage_error("voc", "--json lists the blocks; it writes no sound file");
    const std::string& path = line.names[0];
    // Stays WAV for a .wav name; only .flac changes it, and any other extension, or none, is
    // refused.
    SoundFileKind kind = SoundFileKind::WAV;
    if (line.names.size() == 2) {
        const std::string& output_name = line.names[1];
        if (const std::string clash = output_replaces_input(output_name, {path}); !clash.empty())
            return fail(clash);
        const std::string extension = file_extension(output_name);
        if (extension == ".flac") {
            kind = SoundFileKind::FLAC;
        } else if (extension != ".wav") {
            return fail(output_name + ": can't write " +
                        (extension.empty() ? "a file without an extension" : extension + " files") +
                        "; the sound is written as .wav or .flac");
        }
        // The same choice in a second enum: SoundFileKind picks the writer, while OutputKind tells
        // the overwrite check what an existing file is expected to be.
        const OutputKind written_kind = kind == SoundFileKind::FLAC ? OutputKind::FLAC : OutputKind::WAV;
        if (std::string kept = existing_output_refusal(output_name, written_kind, line.has("--force"));
            !kept.empty())
            return fail(kept);
    }
    InputBytes input;
    std::string error;
    // The header is checked before the rest is taken in, so an endless
    // device or a huge file of another kind is refused at once.
    if (!input.open(path, VOC_HEADER_BYTES, &error)) return fail(path + ": " + error);
    VocHeader header{};
    if (!voc_check_header(input.head().data(), static_cast<int32_t>(input.head().size()), header)) {
        return fail(path + ": not a Creative Voice File (header check failed)");
    }
    if (!input.load(&error)) return fail(path + ": " + error);
    // This is a view into the bytes held by input, not a copy, so input must stay alive and
    // unchanged until the sound has been written.
    const std::span<const uint8_t> file = input.bytes();
    VocInfo info;
    if (!voc_read_info(file.data(), static_cast<int64_t>(file.size()), info)) {
        return fail(path + ": not a Creative Voice File (header check failed)");
    }
    // Listing returns here, before any output is created.
    if (line.names.size() == 1) {
        if (json) {
            voc_listing_print_json(path.c_str(), file.size(), info);
        } else {
            voc_listing_print_text(path.c_str(), file.size(), info);
        }
        return 0;
    }
    const std::string& output_name = line.names[1];
    ReplacingOutput output(output_name);
    if (!output.ready()) return fail(output.error());
    VocSoundFormat format = voc_sound_format(info);
    // A 90-second sound with --max-seconds 30 counts as 30 here, and without the option as 90. The
    // figure is only for the note; the writer is given max_seconds itself.
    const double seconds = std::min(voc_info_played_seconds(info), max_seconds);
    note_large_output(output_name, voc_sound_bytes(format, seconds), seconds);
    if (!voc_write_sound_file(file, output.fd(), kind, max_seconds, format, error))
        return fail(output_name + ": " + error);
    // An error while writing returns above without reaching the commit, and the summary is printed
    // only once the commit has succeeded.
    if (!output.commit()) return fail(output.error());
    std::printf("%s: %u Hz, %u channel%s, 16-bit%s\n", output_name.c_str(), format.rate_hz, format.channels,
                format.channels == 1 ? "" : "s",
                format.resampled ? ", resampled to the highest block rate" : "");
    return 0;
}
