// SPDX-License-Identifier: MIT
// flitool COMMAND ...: finds the command in the table and runs it. flitool
// and flitool-export are both this program; they differ in what export
// does: flitool hands it over to flitool-export, which runs it.
#pragma once

using CommandRun = int (*)(int argc, char** argv);

// argv as main() has it; `export_here`, when given, runs export in place of
// the table's handover.
int flitool_program(int argc, char** argv, CommandRun export_here);
