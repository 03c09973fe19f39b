#include "tools/media/frame_delays.h"

#include "anim/play.h"

namespace {

// The timer chip's input clock; one clock unit is 256 of its cycles.
constexpr int64_t TIMER_INPUT_HZ = 1193182;
constexpr int64_t CYCLES_PER_CLOCK_UNIT = 256;

// End of frame `count - 1`, from the start of the first, rounded to 1/100 s.
int64_t rounded_end_cs(int64_t interval_units, int64_t count) {
    const int64_t numerator = count * interval_units * CYCLES_PER_CLOCK_UNIT * 100;
    return (2 * numerator + TIMER_INPUT_HZ) / (2 * TIMER_INPUT_HZ);
}

}  // namespace

uint16_t frame_delay_cs(int16_t speed, int32_t index) {
    // The player holds the interval in 32 bits: every positive speed waits its true length.
    const int32_t interval_units = int32_t{speed} * CLOCK_UNITS_PER_SPEED;
    if (interval_units <= 0 || index < 0) return 0;
    return static_cast<uint16_t>(rounded_end_cs(interval_units, int64_t{index} + 1) -
                                 rounded_end_cs(interval_units, index));
}
