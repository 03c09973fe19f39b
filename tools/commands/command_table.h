// SPDX-License-Identifier: MIT
// flitool's commands, in the order `flitool --help` lists them.
#pragma once
#include <span>

struct FlitoolCommand {
    const char* name;
    const char* usage;                  // what follows the command name, every argument named
    const char* summary;                // one line: what the command does
    const char* help;                   // every argument and option, one line each
    int (*run)(int argc, char** argv);  // argv[0] is the command name
};

// Each command's entry point, one per cmd_*.cpp.
int flitool_demo(int argc, char** argv);
int flitool_info(int argc, char** argv);
int flitool_dump(int argc, char** argv);
int flitool_make(int argc, char** argv);
int flitool_export(int argc, char** argv);
int flitool_play(int argc, char** argv);
int flitool_thumbnail(int argc, char** argv);
int flitool_voc(int argc, char** argv);

std::span<const FlitoolCommand> flitool_commands();
const FlitoolCommand* flitool_find_command(const char* name);
