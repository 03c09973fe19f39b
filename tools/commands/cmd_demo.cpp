// flitool demo DIR: writes the bundled demo, DIR/demo.fli and DIR/demo.voc.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "anim/errors.h"
#include "tools/commands/command_line.h"
#include "tools/commands/command_table.h"
#include "tools/demo/demo_animation.h"
#include "tools/demo/demo_tune.h"
#include "tools/media/replacing_output.h"

namespace {

bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    file.close();
    return !file.fail();
}

int fail(const std::string& message) {
    std::fprintf(stderr, "flitool demo: %s\n", message.c_str());
    return 1;
}

}  // namespace

// Both files are made whole under temporary names before either takes its
// real name, so a failed run leaves what was there before.
int flitool_demo(int argc, char** argv) {
    CommandLine line;
    if (const int status = command_line_read(argc, argv, {}, &line); status >= 0) return status;
    if (line.names.size() != 1) return command_usage_error("demo", "give one folder name");
    const std::string dir = line.names[0];
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) return fail("can't make directory " + dir + ": " + error.message());
    const std::string fli = dir + "/demo.fli", voc = dir + "/demo.voc";

    ReplacingOutput fli_output(fli), voc_output(voc);
    if (!fli_output.ready()) return fail(fli_output.error());
    if (!voc_output.ready()) return fail(voc_output.error());
    const ErrCode written = demo_write_animation(fli_output.write_path().c_str());
    if (written < 0) return fail(fli + ": " + anim_error_text(written));
    if (!write_bytes(voc_output.write_path(), demo_tune_voc())) return fail(voc + ": can't write the file");
    if (!fli_output.commit()) return fail(fli_output.error());
    if (!voc_output.commit()) return fail(voc_output.error());

    std::printf("%s: %d frames and a ring frame, %.1f s a pass\n", fli.c_str(), DEMO_FRAMES,
                demo_pass_seconds());
    std::printf("%s: %.1f s of sound\n", voc.c_str(), demo_tune_seconds());
    std::printf("play it with: trelk %s %s\n", fli.c_str(), voc.c_str());
    return 0;
}
