// SPDX-License-Identifier: MIT
// An animated GIF's frame delays kept in an animation of one speed: each
// picture repeated for as many frames as its delay lasts.
#pragma once
#include <cstdint>
#include <vector>

// An animation's frame delays as the player can show them: one speed for
// all, each picture repeated for as many frames as its delay lasts.
struct DelayTiming {
    int32_t speed = 0;             // in the file's unit: FLI speed steps, or milliseconds for FLC
    std::vector<int32_t> repeats;  // frames per picture, at least 1
    int64_t frames = 0;            // the sum of the repeats
    double largest_error_seconds = 0;
};

// How long a GIF frame with this delay is shown, in hundredths: delays
// below 2 count as 10, as browsers show them.
int32_t gif_shown_delay_cs(int32_t delay_cs);

// The delay (as shown) that most frames have; of equally common ones, the
// first to appear. 0 for no frames.
int32_t most_common_delay_cs(const std::vector<int32_t>& delays_cs);

// The delays as gif_shown_delay_cs shows them. Picks the largest speed up to `max_speed` at which every
// picture lasts its delay to within half a speed step; with equal delays that is the nearest speed and one
// frame per picture.
DelayTiming timing_from_delays(const std::vector<int32_t>& delays_cs, int32_t max_speed);

// The same for an FLC file, whose speed is in milliseconds: the longest speed
// up to `max_speed_ms` that divides every delay as shown, so that each
// picture keeps its delay exactly.
DelayTiming timing_from_delays_ms(const std::vector<int32_t>& delays_cs, int32_t max_speed_ms);

// The largest error of one picture's time against its delay as shown, as a
// fraction of that delay.
double largest_relative_error(const std::vector<int32_t>& delays_cs, const DelayTiming& timing,
                              double interval_seconds);
