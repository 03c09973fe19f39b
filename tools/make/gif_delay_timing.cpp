// SPDX-License-Identifier: MIT
#include "tools/make/gif_delay_timing.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

#include "tools/media/frame_delays.h"

// Turns a GIF's frame delays, in hundredths of a second, into one speed and a number of frames for
// each picture. The raw delays pass through gif_shown_delay_cs wherever they are read, so counts,
// repeats and errors all refer to the delay as shown. Speeds in FLI steps are searched for the
// smallest error, while speeds in milliseconds come from a common divisor and leave none.
int32_t gif_shown_delay_cs(int32_t delay_cs) {
    return delay_cs < 2 ? 10 : delay_cs;
}

// The second walk follows the frames' order, not the map's, and replaces the best only on a higher
// count: 5, 7, 7, 5 gives 5.
int32_t most_common_delay_cs(const std::vector<int32_t>& delays_cs) {
    std::map<int32_t, int32_t> counts;
    for (const int32_t delay : delays_cs) ++counts[gif_shown_delay_cs(delay)];
    int32_t best = 0, best_count = 0;
    for (const int32_t delay : delays_cs) {
        const int32_t shown = gif_shown_delay_cs(delay);
        if (counts[shown] > best_count) best = shown, best_count = counts[shown];
    }
    return best;
}

DelayTiming timing_from_delays(const std::vector<int32_t>& delays_cs, int32_t max_speed) {
    std::vector<double> seconds;
    for (const int32_t delay : delays_cs) seconds.push_back(gif_shown_delay_cs(delay) / 100.0);
    DelayTiming best;
    if (seconds.empty()) return best;
    const double step = speed_frame_seconds(1);
    const double shortest = *std::min_element(seconds.begin(), seconds.end());
    // Starts at the speed nearest the shortest delay. With steps of 13.95 ms, 100 ms gives 7.17,
    // so 7.
    const auto first = static_cast<int32_t>(std::clamp(std::lround(shortest / step), 1L, long{max_speed}));
    best.largest_error_seconds = INFINITY;
    for (int32_t speed = first; speed >= 1; --speed) {
        DelayTiming timing;
        timing.speed = static_cast<int16_t>(speed);
        const double interval = speed_frame_seconds(speed);
        for (const double delay : seconds) {
            const int32_t repeats = std::max<int32_t>(1, static_cast<int32_t>(std::lround(delay / interval)));
            timing.repeats.push_back(repeats);
            timing.frames += repeats;
            timing.largest_error_seconds =
                std::max(timing.largest_error_seconds, std::abs(repeats * interval - delay));
        }
        // An equal error keeps the earlier, larger speed, which needs fewer frames.
        if (timing.largest_error_seconds < best.largest_error_seconds) best = timing;
        if (timing.largest_error_seconds <= step / 2) break;
    }
    return best;
}

DelayTiming timing_from_delays_ms(const std::vector<int32_t>& delays_cs, int32_t max_speed_ms) {
    DelayTiming timing;
    int32_t common_cs = 0;
    // Delays of 4 and 6 give 2: a speed of 20 ms, with 2 and 3 repeats.
    for (const int32_t delay : delays_cs) common_cs = std::gcd(common_cs, gif_shown_delay_cs(delay));
    if (common_cs == 0) return timing;
    // The largest divisor of the common delay that the speed can hold.
    int32_t step_cs = std::min(common_cs, std::max(1, max_speed_ms / 10));
    while (common_cs % step_cs != 0) --step_cs;
    // A common 9000 capped at 6000 comes down to 4500, so the speed is 45000 ms.
    timing.speed = step_cs * 10;
    for (const int32_t delay : delays_cs) {
        timing.repeats.push_back(gif_shown_delay_cs(delay) / step_cs);
        timing.frames += timing.repeats.back();
    }
    return timing;
}

double largest_relative_error(const std::vector<int32_t>& delays_cs, const DelayTiming& timing,
                              double interval_seconds) {
    double largest = 0;
    for (size_t i = 0; i < delays_cs.size() && i < timing.repeats.size(); ++i) {
        // Never zero, as shown delays are at least 2.
        const double delay = gif_shown_delay_cs(delays_cs[i]) / 100.0;
        largest = std::max(largest, std::abs(timing.repeats[i] * interval_seconds - delay) / delay);
    }
    return largest;
}
