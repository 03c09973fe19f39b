#include "tools/media/video_schedule.h"

namespace {

constexpr int32_t CLOCK_UNITS_PER_SPEED = 65;

}  // namespace

VideoSchedule video_schedule_for(uint16_t frames, int16_t speed) {
    return VideoSchedule{frames, int32_t{speed} * CLOCK_UNITS_PER_SPEED};
}

bool video_schedule_usable(const VideoSchedule& schedule) {
    return schedule.frames > 0 && schedule.interval_units > 0;
}

int32_t video_schedule_record(const VideoSchedule& schedule, int64_t shown) {
    if (shown <= 0) return 0;
    return static_cast<int32_t>((shown - 1) % schedule.frames) + 1;
}

int64_t video_schedule_instant_cycles(const VideoSchedule& schedule, int64_t shown) {
    return shown * schedule.interval_units * VIDEO_CYCLES_PER_CLOCK_UNIT;
}

int64_t video_schedule_frames_before(const VideoSchedule& schedule, int64_t stop_samples, int64_t rate_hz) {
    if (stop_samples <= 0) return 0;
    // Frame k is shown when k * interval cycles < stop_samples * TIMER_HZ / rate_hz,
    // compared in whole numbers: k * interval * rate_hz < stop_samples * TIMER_HZ.
    const int64_t step = int64_t{schedule.interval_units} * VIDEO_CYCLES_PER_CLOCK_UNIT * rate_hz;
    const int64_t stop = stop_samples * VIDEO_TIMER_HZ;
    return (stop - 1) / step + 1;
}

int64_t video_schedule_frames_in_passes(const VideoSchedule& schedule, int64_t passes) {
    return passes * schedule.frames;
}
