// flitool voc: a voice file's blocks, or its sound as a WAV or FLAC file.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/commands/command_line.h"
#include "tools/commands/command_table.h"
#include "tools/inspect/voc_listing.h"
#include "tools/media/file_identity.h"
#include "tools/media/file_names.h"
#include "tools/media/replacing_output.h"
#include "tools/media/voc_sound_file.h"
#include "tools/media/whole_file.h"
#include "voc/voc_info.h"

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "flitool voc: %s\n", message.c_str());
    return 1;
}

}  // namespace

int flitool_voc(int argc, char** argv) {
    static constexpr CommandOption OPTIONS[] = {{"--json", nullptr}};
    CommandLine line;
    if (const int status = command_line_read(argc, argv, OPTIONS, &line); status >= 0) return status;
    const bool json = line.has("--json");
    if (line.names.empty() || line.names.size() > 2)
        return command_usage_error("voc", "give one voice file and at most one output");
    if (json && line.names.size() == 2)
        return command_usage_error("voc", "--json lists the blocks; it writes no sound file");
    const std::string& path = line.names[0];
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
    }
    std::vector<uint8_t> file;
    std::string error;
    if (!read_whole_file(path, file, error)) return fail(path + ": " + error);
    VocInfo info;
    if (!voc_read_info(file.data(), static_cast<int64_t>(file.size()), info)) {
        return fail(path + ": not a Creative Voice File (header check failed)");
    }
    if (line.names.size() == 1) {
        if (json) {
            voc_listing_print_json(path.c_str(), file, info);
        } else {
            voc_listing_print_text(path.c_str(), file, info);
        }
        return 0;
    }
    const std::string& output_name = line.names[1];
    ReplacingOutput output(output_name);
    if (!output.ready()) return fail(output.error());
    VocSoundFormat format{};
    if (!voc_write_sound_file(file, output.write_path(), kind, format, error))
        return fail(output_name + ": " + error);
    if (!output.commit()) return fail(output.error());
    std::printf("%s: %u Hz, %u channel%s, 16-bit%s\n", output_name.c_str(), format.rate_hz, format.channels,
                format.channels == 1 ? "" : "s",
                format.resampled ? ", resampled to the highest block rate" : "");
    return 0;
}
