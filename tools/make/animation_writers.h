// SPDX-License-Identifier: MIT
// flitool make's writers: the frames a feed gives, compressed on the pack
// pool's threads into a new file beside the output.
#pragma once
#include <cstdint>
#include <string>

#include "tools/make/frame_survey.h"
#include "tools/make/gif_delay_timing.h"
#include "tools/make/make_options.h"
#include "tools/make/progress_line.h"
#include "tools/media/palette_quantize.h"

// Writes the frames that `feed` gives to a new file beside the output, which
// takes the output's name only when all `frames` pictures are written. ""
// when they are, or why not.
std::string write_animation(const MakeOptions& options, const FrameFeed& feed, AnimationQuantizer* quantizer,
                            const FrameSurvey& survey, int32_t frames, const DelayTiming& timing,
                            ProgressLine* progress);

// The FLC counterpart of write_animation, at the pictures' size with the
// palette in 8-bit levels. The writer starts at the first frame, once the
// survey has seen it and knows the size; `frames` pictures make
// `timing.frames` records.
std::string write_flc_animation(const MakeOptions& options, const FrameFeed& feed,
                                AnimationQuantizer* quantizer, const FrameSurvey& survey, int32_t frames,
                                const DelayTiming& timing, ProgressLine* progress);
