// SPDX-License-Identifier: MIT
// flitool demo DIR: writes the bundled demo, DIR/demo.fli and DIR/demo.voc.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "anim/errors.h"
#include "pcsvc/file_services.h"
#include "tools/commands/command_line.h"
#include "tools/commands/command_table.h"
#include "tools/demo/demo_animation.h"
#include "tools/demo/demo_tune.h"
#include "tools/outputs/interrupt_cleanup.h"
#include "tools/outputs/output_kind.h"
#include "tools/outputs/replacing_output.h"

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "flitool demo: %s\n", message.c_str());
    return 1;
}

// The folders of `path` that do not exist yet, made from the outside in.
// Whatever this run made is taken away again unless the run succeeds, also
// when a signal ends it.
class MadeFolders {
public:
    ~MadeFolders() {
        const auto held = interrupt_cleanup_hold();
        if (!keep_) {
            for (auto made = made_.rbegin(); made != made_.rend(); ++made) rmdir(made->c_str());
        }
        for (const int id : cleanup_ids_) interrupt_cleanup_forget(id);
    }

    bool make(const std::string& path, std::string* error) {
        for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
            const std::string prefix = path.substr(0, end);
            auto held = interrupt_cleanup_hold();
            if (!prefix.empty() && mkdir(prefix.c_str(), default_folder_mode()) == 0) {
                made_.push_back(prefix);
                cleanup_ids_.push_back(interrupt_cleanup_add(AT_FDCWD, prefix, CleanupEntry::EMPTY_FOLDER));
            } else if (!prefix.empty() && errno != EEXIST) {
                *error = "can't make directory " + prefix + ": " + std::strerror(errno);
                return false;
            }
            if (end == std::string::npos) break;
        }
        struct stat info {};
        if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            *error = path + ": not a directory";
            return false;
        }
        return true;
    }

    void keep() { keep_ = true; }

private:
    std::vector<std::string> made_;
    std::vector<int> cleanup_ids_;
    bool keep_ = false;
};

}  // namespace

// Both files are made whole under temporary names before either takes its
// real name, so a failed run leaves what was there before. The names are
// ours to choose inside DIR, so a link at either is replaced, not followed.
int flitool_demo(int argc, char** argv) {
    CommandLine line;
    static constexpr CommandOption OPTIONS[] = {{"--force", nullptr}};
    if (const int status = command_line_read(argc, argv, OPTIONS, &line); status >= 0) return status;
    if (line.names.size() != 1) return command_usage_error("demo", "give one folder name");
    const std::string dir = line.names[0];
    MadeFolders folders;
    std::string error;
    if (!folders.make(dir, &error)) return fail(error);
    const std::string fli = dir + "/demo.fli", voc = dir + "/demo.voc";
    for (const auto& [name, kind] : {std::pair{fli, OutputKind::FLI}, {voc, OutputKind::VOC}}) {
        if (std::string kept =
                existing_output_refusal(name, kind, line.has("--force"), LinkAtOutput::REPLACE_LINK);
            !kept.empty())
            return fail(kept);
    }

    ReplacingOutput fli_output(fli, LinkAtOutput::REPLACE_LINK), voc_output(voc, LinkAtOutput::REPLACE_LINK);
    if (!fli_output.ready()) return fail(fli_output.error());
    if (!voc_output.ready()) return fail(voc_output.error());
    const FileHandle handle = file_adopt(dup(fli_output.fd()));
    const ErrCode written = handle == 0 ? ErrCode{ERR_CREATE} : demo_write_animation(handle);
    file_close(handle);
    if (written < 0) return fail(fli + ": " + anim_error_text(written) + fli_output.short_write_reason());
    const std::vector<uint8_t> tune = demo_tune_voc();
    std::FILE* voc_file = voc_output.stream();
    errno = 0;
    if (voc_file == nullptr || std::fwrite(tune.data(), 1, tune.size(), voc_file) != tune.size()) {
        return fail(voc + ": " + std::strerror(errno != 0 ? errno : EIO));
    }
    if (!fli_output.commit()) return fail(fli_output.error());
    if (!voc_output.commit()) return fail(voc_output.error());
    folders.keep();

    std::printf("%s: %d frames and a ring frame, %.1f s a pass\n", fli.c_str(), DEMO_FRAMES,
                demo_pass_seconds());
    std::printf("%s: %.1f s of sound\n", voc.c_str(), demo_tune_seconds());
    std::printf("play it with: trelk %s %s\n", fli.c_str(), voc.c_str());
    return 0;
}
