// SPDX-License-Identifier: MIT
#include "tools/play/play_timeline.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// A stall longer than this many intervals (a suspended machine, a debugger)
// is not caught up frame by frame: the timeline goes on from now.
constexpr double CATCH_UP_INTERVALS = 4;

}  // namespace

// Frame 1 counts as already on screen, so the first change is due one interval later and the
// caller must show frame 1 itself. At least one frame is kept, because the seek divides by the
// frame count.
PlayTimeline play_timeline_begin(int32_t frames, double interval_s, int32_t passes, double now_s) {
    PlayTimeline timeline{};
    timeline.frames = std::max(frames, 1);
    timeline.interval_s = interval_s;
    timeline.passes = passes;
    timeline.position = 1;
    timeline.due_s = now_s + interval_s;
    return timeline;
}

int32_t play_timeline_following(const PlayTimeline& timeline, int32_t position) {
    return position >= timeline.frames ? 1 : position + 1;
}

bool play_timeline_tick(PlayTimeline& timeline, double now_s) {
    if (timeline.paused || timeline.finished || now_s < timeline.due_s) return false;
    // A pass counts only when its last frame has had its full interval. The finishing call returns
    // false and leaves that frame in place.
    if (timeline.position == timeline.frames) {
        ++timeline.passes_done;
        if (timeline.passes > 0 && timeline.passes_done >= timeline.passes) {
            timeline.finished = true;
            return false;
        }
    }
    timeline.position = play_timeline_following(timeline, timeline.position);
    timeline.due_s += timeline.interval_s;
    // With 0.1 s intervals and a new due time of 1.1, a call at 1.45 catches up over the next
    // calls, while one at 1.6 is 0.5 behind and sets 1.7.
    if (now_s - timeline.due_s > CATCH_UP_INTERVALS * timeline.interval_s)
        timeline.due_s = now_s + timeline.interval_s;
    return true;
}

double play_timeline_wait_s(const PlayTimeline& timeline, double now_s) {
    return std::max(0.0, timeline.due_s - now_s);
}

void play_timeline_toggle_pause(PlayTimeline& timeline, double now_s) {
    if (timeline.paused) {
        timeline.due_s = now_s + timeline.paused_left_s;
    } else {
        // Only the time left is kept: pausing 0.03 s before a change and resuming at 50.0 makes it
        // due at 50.03.
        timeline.paused_left_s = std::max(0.0, timeline.due_s - now_s);
    }
    timeline.paused = !timeline.paused;
}

bool play_timeline_step_forward(PlayTimeline& timeline) {
    if (!timeline.paused) return false;
    timeline.position = play_timeline_following(timeline, timeline.position);
    timeline.paused_left_s = timeline.interval_s;
    return true;
}

bool play_timeline_step_back(PlayTimeline& timeline) {
    if (!timeline.paused) return false;
    timeline.position = timeline.position <= 1 ? timeline.frames : timeline.position - 1;
    timeline.paused_left_s = timeline.interval_s;
    return true;
}

void play_timeline_restart(PlayTimeline& timeline, double now_s) {
    timeline.position = 1;
    timeline.passes_done = 0;
    timeline.finished = false;
    // Both the due time and the paused remainder are set, so this holds whether playing or paused.
    timeline.due_s = now_s + timeline.interval_s;
    timeline.paused_left_s = timeline.interval_s;
}

double play_timeline_elapsed_s(const PlayTimeline& timeline, double now_s) {
    // For 10 frames of 0.1 s, two passes done and position 4 give 23 frames; with 0.04 s left the
    // result is 2.36.
    const double shown = static_cast<double>(timeline.passes_done) * timeline.frames + timeline.position - 1;
    const double left = timeline.paused ? timeline.paused_left_s : play_timeline_wait_s(timeline, now_s);
    return shown * timeline.interval_s + std::max(0.0, timeline.interval_s - left);
}

double play_timeline_seek(PlayTimeline& timeline, double elapsed_s, double now_s) {
    // Endless play is bounded at INT_MAX passes, so that `passes_done` fits its 32 bits.
    double end_s = static_cast<double>(INT_MAX) * timeline.frames * timeline.interval_s;
    if (timeline.passes > 0)
        end_s = static_cast<double>(timeline.passes) * timeline.frames * timeline.interval_s;
    // Within the last frame, not at the end, so that a seek never ends the play.
    elapsed_s = std::clamp(elapsed_s, 0.0, std::max(0.0, end_s - timeline.interval_s / 2));
    // A time on a frame's own instant is that frame, whatever the rounding.
    const auto shown = static_cast<int64_t>(std::floor(elapsed_s / timeline.interval_s + 1e-9));
    // The reverse of the elapsed count: 23 of 10 frames is position 4 with two passes done.
    timeline.position = static_cast<int32_t>(shown % timeline.frames) + 1;
    timeline.passes_done = static_cast<int32_t>(shown / timeline.frames);
    timeline.finished = false;
    const double left = static_cast<double>(shown + 1) * timeline.interval_s - elapsed_s;
    timeline.paused_left_s = left;
    timeline.due_s = now_s + left;
    return elapsed_s;
}
