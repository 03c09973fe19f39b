// The play loop's timeline when every frame is on time: which frame record
// each shown frame is and the instant the loop's clock schedules it for.
// Frame 1 is shown once, then each pass shows the records after it (frames
// 2 to N and the ring frame), one interval apart.
#pragma once
#include <cstdint>

// The timer clock the player's clock counts in: a clock unit is 256 cycles,
// so every scheduled instant is a whole number of cycles.
constexpr int64_t VIDEO_TIMER_HZ = 1193182;
constexpr int64_t VIDEO_CYCLES_PER_CLOCK_UNIT = 256;

struct VideoSchedule {
    uint16_t frames;         // the header's frame count, the ring frame not included
    int32_t interval_units;  // clock units from one frame to the next
};

// The loop's interval for a header speed, in 32 bits as the loop holds it.
VideoSchedule video_schedule_for(uint16_t frames, int16_t speed);
// True when frames follow each other at a fixed pace: at least one frame
// and an interval above 0 (the loop shows frames of a lower one as fast as
// they decode, which has no timeline).
bool video_schedule_usable(const VideoSchedule& schedule);
// The record shown as frame `shown` (0 the first): 0 is the first frame
// record, 1 to `frames` the records of a pass, the last of them the ring frame.
int32_t video_schedule_record(const VideoSchedule& schedule, int64_t shown);
// When frame `shown` is shown, in timer cycles after the first frame.
int64_t video_schedule_instant_cycles(const VideoSchedule& schedule, int64_t shown);
// Frames shown when the stop test turns to 0 at `stop_samples` / `rate_hz`
// seconds after the first frame: every frame whose instant lies before that
// moment (at the moment itself the stop test comes first).
int64_t video_schedule_frames_before(const VideoSchedule& schedule, int64_t stop_samples, int64_t rate_hz);
// Frames shown by `passes` plays of the file once through, each stopping at
// the wait before the ring frame of its pass.
int64_t video_schedule_frames_in_passes(const VideoSchedule& schedule, int64_t passes);
