// SPDX-License-Identifier: MIT
// flitool make's first look at its inputs, and the passes over them that
// write the file.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/make/make_options.h"
#include "tools/make/progress_line.h"
#include "tools/media/palette_quantize.h"
#include "tools/media/picture.h"

// The palette in the levels the file stores: 6 bits for FLI, 8 for FLC.
ColorMap palette_in_levels(const Picture& picture, MakeFormat format);

// What the first look at every frame tells: how many there are and their
// size, whether they all index one palette that can be used as it stands,
// and how long an animated GIF shows each.
struct FrameSurvey {
    MakeFormat format = MakeFormat::FLI;
    int32_t frames = 0;
    int32_t width = 0, height = 0;
    bool shared_palette = true;
    ColorMap palette{};              // in the file's levels when shared
    std::vector<int32_t> delays_cs;  // empty for still pictures
};

// A frame read again must be what the survey saw: an input rewritten in
// the meantime could have another size or lose its palette.
bool frame_fits_survey(const Picture& frame, const FrameSurvey& survey);

// Takes the next frame; false stops the reading.
using FrameVisit = std::function<bool(const Picture&)>;
// Reads the inputs once for `visit`; false with a reason in `error` when a
// read fails.
using FrameFeed = std::function<bool(const FrameVisit& visit, std::string* error)>;

// Every frame's palette: the one they share, or the one made for them.
const ColorMap& file_palette(const FrameSurvey& survey, const AnimationQuantizer& quantizer);

// Whether every frame came with a delay of its own (an animated GIF).
bool has_gif_delays(const FrameSurvey& survey);

// Makes the file from the survey's own reading when every frame indexes one
// palette and the timing is known before the frames are (pictures, not an
// animated GIF): one pass over the inputs. When the frames turn out not to
// share a palette, the file begun is dropped and written again, in a second
// pass, once the survey has made a palette. `write` takes the feed, the
// expected frames and the timing made from a survey.
std::string make_in_passes(const MakeOptions& options, AnimationQuantizer* quantizer, FrameSurvey* survey,
                           ProgressLine* progress,
                           const std::function<std::string(const FrameFeed&, int32_t frames)>& write);
