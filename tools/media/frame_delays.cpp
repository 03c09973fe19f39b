// SPDX-License-Identifier: MIT
#include "tools/media/frame_delays.h"

#include <algorithm>
#include <cmath>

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
    // At speed 1 the ends 1.39, 2.79 and 4.18 round to 1, 3 and 4, giving delays of 1, 2 and 1.
    // The top speed of 32767 gives about 45,700, which fits 16 bits.
    return static_cast<uint16_t>(rounded_end_cs(interval_units, int64_t{index} + 1) -
                                 rounded_end_cs(interval_units, index));
}

uint16_t frame_delay_cs_ms(int32_t speed_ms, int32_t index) {
    if (speed_ms <= 0 || index < 0) return 0;
    // Rounded end times again, here of whole milliseconds: half a hundredth rounds up.
    const auto end_cs = [speed_ms](int64_t count) { return (count * speed_ms + 5) / 10; };
    // At 15 ms the ends round to 2, 3 and 5, so the delays are 2, 1 and 2.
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
