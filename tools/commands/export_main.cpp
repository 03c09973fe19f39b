// SPDX-License-Identifier: MIT
// flitool-export: flitool with the video libraries, where export runs.
#include "tools/commands/cmd_export.h"
#include "tools/commands/flitool_program.h"

int main(int argc, char** argv) {
    return flitool_program(argc, argv, export_command);
}
