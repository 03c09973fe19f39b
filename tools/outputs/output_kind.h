// SPDX-License-Identifier: MIT
// Which files a writer may replace without being told to. A file of the
// kind being written is most likely an earlier run's output; a file of any
// other kind at the output's name is most often an input, or a name given
// in the wrong place, and is kept unless the user gives --force.
#pragma once
#include <string>

#include "tools/outputs/replacing_output.h"

enum class OutputKind { FLI, FLIC, PNG, JPEG, GIF, VIDEO, WAV, FLAC, VOC };

// "" when `output` may be written: nothing is there, or something that is
// not a regular file (a device, a link the writer replaces), an empty file,
// a file of `kind` (by its first bytes; for FLI and FLIC by the animation
// reader, FLIC taking an FLI or an FLC file), or `force` is set. Otherwise
// the one-line message.
std::string existing_output_refusal(const std::string& output, OutputKind kind, bool force,
                                    LinkAtOutput links = LinkAtOutput::REPLACE_TARGET);
