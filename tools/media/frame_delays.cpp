// SPDX-License-Identifier: MIT
#include "tools/media/frame_delays.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

#include "pcsvc/clock_units.h"

namespace {

// End of frame `count - 1`, from the start of the first, rounded to 1/100 s.
int64_t rounded_end_cs(int64_t interval_units, int64_t count) {
    const int64_t numerator = count * interval_units * CYCLES_PER_CLOCK_UNIT * 100;
    return (2 * numerator + TIMER_HZ) / (2 * TIMER_HZ);
}

}  // namespace

uint16_t frame_delay_cs(int16_t speed, int32_t index) {
    // The player holds the interval in 32 bits: every positive speed waits its true length.
    const int32_t interval_units = int32_t{speed} * CLOCK_UNITS_PER_SPEED;
    if (interval_units <= 0 || index < 0) return 0;
    return static_cast<uint16_t>(rounded_end_cs(interval_units, int64_t{index} + 1) -
                                 rounded_end_cs(interval_units, index));
}

uint16_t frame_delay_cs_ms(int32_t speed_ms, int32_t index) {
    if (speed_ms <= 0 || index < 0) return 0;
    // Rounded end times again, here of whole milliseconds: half a hundredth rounds up.
    const auto end_cs = [speed_ms](int64_t count) { return (count * speed_ms + 5) / 10; };
    const int64_t delay = end_cs(int64_t{index} + 1) - end_cs(index);
    return static_cast<uint16_t>(std::min<int64_t>(delay, UINT16_MAX));
}

uint16_t frame_delay_cs_fps(double fps, int32_t index) {
    if (!(fps > 0) || index < 0) return 0;
    const auto end_cs = [fps](int64_t count) { return std::llround(static_cast<double>(count) * 100 / fps); };
    return static_cast<uint16_t>(std::min<int64_t>(end_cs(int64_t{index} + 1) - end_cs(index), UINT16_MAX));
}

double speed_frame_seconds(int32_t speed) {
    return static_cast<double>(speed) * CLOCK_UNITS_PER_SPEED * CYCLES_PER_CLOCK_UNIT / TIMER_HZ;
}

int32_t gif_shown_delay_cs(int32_t delay_cs) {
    return delay_cs < 2 ? 10 : delay_cs;
}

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
        if (timing.largest_error_seconds < best.largest_error_seconds) best = timing;
        if (timing.largest_error_seconds <= step / 2) break;
    }
    return best;
}

DelayTiming timing_from_delays_ms(const std::vector<int32_t>& delays_cs, int32_t max_speed_ms) {
    DelayTiming timing;
    int32_t common_cs = 0;
    for (const int32_t delay : delays_cs) common_cs = std::gcd(common_cs, gif_shown_delay_cs(delay));
    if (common_cs == 0) return timing;
    // The largest divisor of the common delay that the speed can hold.
    int32_t step_cs = std::min(common_cs, std::max(1, max_speed_ms / 10));
    while (common_cs % step_cs != 0) --step_cs;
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
        const double delay = gif_shown_delay_cs(delays_cs[i]) / 100.0;
        largest = std::max(largest, std::abs(timing.repeats[i] * interval_seconds - delay) / delay);
    }
    return largest;
}
