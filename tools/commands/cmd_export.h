// SPDX-License-Identifier: MIT
// flitool export itself, which only flitool-export links (flitool hands the
// command over to it: see export_launcher.cpp).
#pragma once
#include <span>

#include "tools/commands/command_line.h"

// Every option of a single export, images and video alike.
std::span<const CommandOption> export_options();

// argv[0] is the command's name, as for every command.
int export_command(int argc, char** argv);
