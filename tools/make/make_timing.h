// SPDX-License-Identifier: MIT
// The speed flitool make gives a file, and the notes that say how an
// animated GIF's own delays were kept.
#pragma once
#include "tools/make/frame_survey.h"
#include "tools/make/gif_delay_timing.h"
#include "tools/make/make_options.h"

// The speed and the frames each picture takes: an animated GIF keeps its
// own timing unless --speed is given.
DelayTiming choose_timing(const MakeOptions& options, const FrameSurvey& survey);

// Tells how the GIF's timing was kept when pictures are repeated or a delay is
// off by more than a hundredth of itself.
void print_timing_note(const MakeOptions& options, const FrameSurvey& survey, const DelayTiming& timing);

// An FLC file has one speed: an animated GIF's delays are kept exactly by a
// speed that divides them all, each picture repeated for its delay; when that
// takes too many frames, every picture gets the most common delay. --delay-ms
// or --fps sets the speed instead.
DelayTiming choose_flc_timing(const MakeOptions& options, const FrameSurvey& survey);

// Tells how an animated GIF's delays were kept in an FLC file when they differ.
void print_delay_note(const MakeOptions& options, const FrameSurvey& survey, const DelayTiming& timing);
