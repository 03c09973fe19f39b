// SPDX-License-Identifier: MIT
// flitool export to image files: an animated GIF, one PNG per frame or for
// one frame, and a contact sheet, from a command line already read.
#pragma once
#include "tools/commands/command_line.h"

int export_frames(const CommandLine& line);
