// SPDX-License-Identifier: MIT
// flitool: every command, export handed over to flitool-export.
#include "tools/commands/flitool_program.h"

int main(int argc, char** argv) {
    return flitool_program(argc, argv, nullptr);
}
