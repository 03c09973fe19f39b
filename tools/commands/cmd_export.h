// SPDX-License-Identifier: MIT
// flitool export itself, which only flitool-export links (flitool hands the
// command over to it: see export_launcher.cpp).
#pragma once

// argv[0] is the command's name, as for every command.
int export_command(int argc, char** argv);
