// SPDX-License-Identifier: MIT
// What flitool make was asked for, once its command line is read, and the
// limits of the files it makes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "anim/fli_format.h"
#include "pcsvc/clock_units.h"
#include "tools/make/input_frames.h"

inline constexpr int16_t DEFAULT_SPEED = 5;
// Players that hold speed x 65 clock units in a signed 16-bit number would
// wrap a larger speed round to no wait at all, so files stay below it.
inline constexpr long MAX_SPEED = INT16_MAX / CLOCK_UNITS_PER_SPEED;
inline constexpr int32_t MAX_FRAMES = UINT16_MAX;  // the header counts frames in 16 bits
// FLC speeds are milliseconds. The default is near the FLI default's
// 69.75 ms; 0 is left out, as readers take it for a default of their own.
inline constexpr uint32_t DEFAULT_DELAY_MS = 70;
inline constexpr long MAX_DELAY_MS = 60000;

// The output's name says which: NAME.flc (in any case) is an FLC file.
enum class MakeFormat { FLI, FLC };

struct MakeOptions {
    MakeFormat format = MakeFormat::FLI;
    int16_t speed = DEFAULT_SPEED;
    bool speed_given = false;
    uint32_t delay_ms = DEFAULT_DELAY_MS;
    bool delay_given = false;
    FrameShape shape{FLI_WIDTH, FLI_HEIGHT, false, FitAspect::SCREEN};
    bool dither = false;
    bool force = false;
    int32_t threads = 0;  // 0: from the machine's cores
    std::string output;
    std::vector<std::string> inputs;
};
