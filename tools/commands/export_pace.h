// SPDX-License-Identifier: MIT
// --fps and --speed, which every kind of export takes in place of the
// file's own speed.
#pragma once
#include <string>

#include "tools/video/video_export.h"

// The ranges the pace options take, as a usage message says them.
constexpr const char* EXPORT_PACE_RANGES = "--speed N takes FLI steps from 1 to 32767, --fps F 0.001 to 1000";

// Reads the value of --speed or --fps (the option named by `option`) into
// `pace`; false for a value outside its range.
bool export_pace_read(const std::string& option, const std::string& value, VideoPace& pace);
