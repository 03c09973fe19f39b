// SPDX-License-Identifier: MIT
// flitool export to a video file (MP4, Matroska, WebM, QuickTime), from a
// command line already read.
#pragma once
#include "tools/commands/command_line.h"

// Whether the line asks for a video: an option only videos take, --to
// naming a video container, or an output name that names one.
bool export_video_wanted(const CommandLine& line);

int export_video(const CommandLine& line);
