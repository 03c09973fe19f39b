// SPDX-License-Identifier: MIT
#include "tools/media/video_schedule.h"

#include <algorithm>
#include <cmath>

#include "anim/flic_cursor.h"

namespace {

constexpr int64_t MS_PER_SECOND = 1000;
__extension__ typedef __int128 WideInt;

}  // namespace

VideoSchedule video_schedule_for(uint16_t frames, int16_t speed) {
    const int32_t interval_units = int32_t{speed} * CLOCK_UNITS_PER_SPEED;
    return VideoSchedule{frames, int64_t{interval_units} * CYCLES_PER_CLOCK_UNIT, 1};
}

VideoSchedule video_schedule_for_ms(uint16_t frames, int32_t speed_ms) {
    return VideoSchedule{frames, int64_t{speed_ms} * TIMER_HZ, MS_PER_SECOND};
}

VideoSchedule video_schedule_for_fps(uint16_t frames, double fps) {
    const auto millihertz = static_cast<int64_t>(std::llround(fps * 1000));
    return VideoSchedule{frames, TIMER_HZ * 1000, std::max<int64_t>(millihertz, 1)};
}

bool video_schedule_usable(const VideoSchedule& schedule) {
    return schedule.frames > 0 && schedule.interval_cycles_num > 0;
}

int32_t video_schedule_record(const VideoSchedule& schedule, int64_t shown) {
    return flic_play_record(schedule.frames, shown);
}

int64_t video_schedule_instant_cycles(const VideoSchedule& schedule, int64_t shown) {
    return (shown * schedule.interval_cycles_num + schedule.interval_cycles_den / 2) /
           schedule.interval_cycles_den;
}

int64_t video_schedule_shown_at(const VideoSchedule& schedule, int64_t cycles) {
    // An interval is at least a millisecond, far more than the half cycle
    // the instant was rounded by, so the nearest frame is the one.
    return (cycles * schedule.interval_cycles_den + schedule.interval_cycles_num / 2) /
           schedule.interval_cycles_num;
}

int64_t video_schedule_frames_before(const VideoSchedule& schedule, int64_t stop_samples, int64_t rate_hz) {
    if (stop_samples <= 0) return 0;
    // Frame k is shown when k * num / den cycles < stop_samples * TIMER_HZ / rate_hz,
    // compared in whole numbers: k * num * rate_hz < stop_samples * TIMER_HZ * den,
    // in 128 bits, which a long voice at a slow millisecond speed needs.
    const WideInt step = WideInt{schedule.interval_cycles_num} * rate_hz;
    const WideInt stop = WideInt{stop_samples} * TIMER_HZ * schedule.interval_cycles_den;
    return static_cast<int64_t>((stop - 1) / step + 1);
}

int64_t video_schedule_frames_in_passes(const VideoSchedule& schedule, int64_t passes) {
    return passes * schedule.frames;
}
