// SPDX-License-Identifier: MIT
// The play loop's timeline when every frame is on time: which frame record
// each shown frame is and the instant the loop's clock schedules it for.
// Frame 1 is shown once, then each pass shows the records after it (frames
// 2 to N and the ring frame), one interval apart.
#pragma once
#include <cstdint>

// Instants are counted in the cycles of the timer the player's clock counts
// in, so every instant of an FLI speed is a whole number of them.
#include "pcsvc/clock_units.h"

// The interval is held exactly as a fraction of timer cycles: an FLI speed
// gives a whole number of clock units (speed x 65, over 1), a millisecond
// speed gives speed x 1,193,182 cycles over 1000.
struct VideoSchedule {
    uint16_t frames;              // frames in a pass, the ring frame not included
    int64_t interval_cycles_num;  // cycles from one frame to the next, as num / den
    int64_t interval_cycles_den;
};

// The loop's interval for an FLI header speed (1/70 s units), in 32 bits as
// the loop holds it.
VideoSchedule video_schedule_for(uint16_t frames, int16_t speed);
// The interval for a speed in milliseconds: frame k is due k x speed ms
// after the first frame.
VideoSchedule video_schedule_for_ms(uint16_t frames, int32_t speed_ms);
// The interval of `fps` frames a second, to a thousandth of a frame a second.
VideoSchedule video_schedule_for_fps(uint16_t frames, double fps);
// True when frames follow each other at a fixed pace: at least one frame
// and an interval above 0 (the loop shows frames of a lower one as fast as
// they decode, which has no timeline).
bool video_schedule_usable(const VideoSchedule& schedule);
// The record shown as frame `shown` (0 the first): 0 is the first frame
// record, 1 to `frames` the records of a pass, the last of them the ring frame.
int32_t video_schedule_record(const VideoSchedule& schedule, int64_t shown);
// When frame `shown` is shown, in timer cycles after the first frame: the
// nearest cycle to its exact instant, worked out from `shown` alone so that
// no rounding adds up over a long file (exact for FLI speeds).
int64_t video_schedule_instant_cycles(const VideoSchedule& schedule, int64_t shown);
// The frame whose instant is `cycles` (as video_schedule_instant_cycles gives it).
int64_t video_schedule_shown_at(const VideoSchedule& schedule, int64_t cycles);
// Frames shown when the stop test turns to 0 at `stop_samples` / `rate_hz`
// seconds after the first frame: every frame whose exact instant lies
// before that moment (at the moment itself the stop test comes first).
int64_t video_schedule_frames_before(const VideoSchedule& schedule, int64_t stop_samples, int64_t rate_hz);
// Frames shown by `passes` plays of the file once through, each stopping at
// the wait before the ring frame of its pass.
int64_t video_schedule_frames_in_passes(const VideoSchedule& schedule, int64_t passes);
