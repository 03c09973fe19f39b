// SPDX-License-Identifier: MIT
#include "tools/make/make_timing.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "tools/media/frame_delays.h"

namespace {

// Chooses the speed and the repeats of each picture, and tells the user what became of a GIF's
// delays. Each format has a pair of functions, and the printing one must get the timing that the
// choosing one returned for the same options and survey. A speed or delay given by the user, or
// inputs that do not all carry delays, lead to one frame per picture and no note.
int32_t most_repeats(const DelayTiming& timing) {
    return *std::max_element(timing.repeats.begin(), timing.repeats.end());
}

}  // namespace

DelayTiming choose_timing(const MakeOptions& options, const FrameSurvey& survey) {
    if (options.speed_given || !has_gif_delays(survey)) {
        DelayTiming timing;
        timing.speed = options.speed;
        timing.repeats.assign(static_cast<size_t>(survey.frames), 1);
        timing.frames = survey.frames;
        return timing;
    }
    return timing_from_delays(survey.delays_cs, MAX_SPEED);
}

void print_timing_note(const MakeOptions& options, const FrameSurvey& survey, const DelayTiming& timing) {
    if (options.speed_given || !has_gif_delays(survey)) return;
    const double interval = speed_frame_seconds(timing.speed);
    const double error = largest_relative_error(survey.delays_cs, timing, interval);
    const bool repeated = timing.frames != survey.frames;
    // One frame each and at most 1% off goes unmentioned. Delays of 70 ms at speed 5 last 69.75
    // ms, 0.4% off, and stay silent; 100 ms at speed 7 lasts 97.65 ms, 2.4% off, and is reported.
    if (!repeated && error <= 0.01) return;
    double gif_seconds = 0;
    for (const int32_t delay : survey.delays_cs) gif_seconds += gif_shown_delay_cs(delay) / 100.0;
    char how[64];
    if (repeated) {
        std::snprintf(how, sizeof how, "by showing pictures for 1 to %d frames", most_repeats(timing));
    } else {
        std::snprintf(how, sizeof how, "(%.1f ms a frame)", interval * 1000);
    }
    std::printf(
        "%s: frame delays kept at speed %d %s; largest timing error %.1f ms, %.1f%% of a delay; a pass "
        "lasts %.2f s against the GIF's %.2f s\n",
        options.output.c_str(), timing.speed, how, timing.largest_error_seconds * 1000, error * 100,
        static_cast<double>(timing.frames) * interval, gif_seconds);
}

DelayTiming choose_flc_timing(const MakeOptions& options, const FrameSurvey& survey) {
    DelayTiming timing;
    if (!options.delay_given && has_gif_delays(survey)) {
        timing = timing_from_delays_ms(survey.delays_cs, MAX_DELAY_MS);
        // Exact delays can take too many frames: 1000 pictures of 70 ms and 1000 of 1000 ms share
        // only 10 ms, which makes 107000 frames against a limit of 65535.
        if (timing.frames <= MAX_FRAMES) return timing;
    }
    timing.speed = options.delay_given || !has_gif_delays(survey)
                       ? static_cast<int32_t>(options.delay_ms)
                       : most_common_delay_cs(survey.delays_cs) * 10;
    // Also replaces the repeats of an exact timing that was too long.
    timing.repeats.assign(static_cast<size_t>(survey.frames), 1);
    timing.frames = survey.frames;
    return timing;
}

void print_delay_note(const MakeOptions& options, const FrameSurvey& survey, const DelayTiming& timing) {
    if (options.delay_given || !has_gif_delays(survey)) return;
    int32_t shortest = INT32_MAX, longest = 0;
    for (const int32_t delay : survey.delays_cs) {
        shortest = std::min(shortest, gif_shown_delay_cs(delay));
        longest = std::max(longest, gif_shown_delay_cs(delay));
    }
    // Compared as shown, so raw delays of 0 and 10 count as equal.
    if (shortest == longest) return;
    // Exact timing of unequal delays must repeat the longer ones, so equal counts here mean that
    // the most common delay was used instead.
    if (timing.frames != survey.frames) {
        std::printf(
            "%s: frame delays of %d to %d ms kept at %d ms a frame by showing pictures for 1 to %d "
            "frames\n",
            options.output.c_str(), shortest * 10, longest * 10, timing.speed, most_repeats(timing));
        return;
    }
    std::printf(
        "%s: frame delays of %d to %d ms all shown for %d ms, the most common, as keeping them takes more "
        "than %d frames; --delay-ms sets another\n",
        options.output.c_str(), shortest * 10, longest * 10, timing.speed, MAX_FRAMES);
}
