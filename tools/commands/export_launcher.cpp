// SPDX-License-Identifier: MIT
// flitool export runs in a program of its own, flitool-export, which links
// the video libraries; flitool hands the command line over to it, so that
// every other command starts without loading them (well over a hundred
// shared libraries, most of a short command's time). flitool-export is
// found from where this program is, by the same relative path the build
// tree and every installation share.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tools/commands/command_table.h"

int flitool_export(int argc, char** argv) {
    std::error_code failure;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failure);
    if (failure) {
        std::fprintf(stderr, "flitool export: can't find flitool-export: %s\n", failure.message().c_str());
        return 1;
    }
    const std::string helper = (self.parent_path() / FLITOOL_EXPORT_FROM_BIN / "flitool-export").string();
    // The same words after the program, as flitool was given them.
    std::vector<char*> arguments{const_cast<char*>(helper.c_str())};
    arguments.insert(arguments.end(), argv, argv + argc);
    arguments.push_back(nullptr);
    std::fflush(nullptr);
    execv(helper.c_str(), arguments.data());
    std::fprintf(stderr, "flitool export: can't run %s: %s\n", helper.c_str(), std::strerror(errno));
    return 1;
}
