// SPDX-License-Identifier: MIT
// When each frame of a playing animation goes up, independent of the window
// and the decoder: frame 1, then 2..N and, through the ring frame, 1 again,
// each shown for one interval, paused and stepped by the keys. Times are
// seconds on any steady clock.
#pragma once
#include <cstdint>

struct PlayTimeline {
    int32_t frames;     // in one pass
    double interval_s;  // between frames
    int32_t passes;     // passes to play, 0 for no end
    int32_t position;   // the frame on screen, 1 for the first
    int32_t passes_done;
    double due_s;  // when the next frame goes up
    bool paused;
    double paused_left_s;  // of the current frame's interval, while paused
    bool finished;
};

PlayTimeline play_timeline_begin(int32_t frames, double interval_s, int32_t passes, double now_s);
// The frame after `position`: frame 1 again after the last one.
int32_t play_timeline_following(const PlayTimeline& timeline, int32_t position);
// Moves on while the due time has come and not paused; returns true when the
// frame on screen changed. The pass that reaches `passes` finishes the
// timeline on its last frame once that frame's interval is over.
bool play_timeline_tick(PlayTimeline& timeline, double now_s);
// Seconds from `now_s` until the next change, for the event wait; 0 when due.
double play_timeline_wait_s(const PlayTimeline& timeline, double now_s);

void play_timeline_toggle_pause(PlayTimeline& timeline, double now_s);
// One frame on or back while paused (back from frame 1 is the last frame);
// when playing they do nothing and return false.
bool play_timeline_step_forward(PlayTimeline& timeline);
bool play_timeline_step_back(PlayTimeline& timeline);
// Frame 1 with a whole interval ahead and the passes counted afresh.
void play_timeline_restart(PlayTimeline& timeline, double now_s);
// Seconds played since frame 1 of the first pass went up, pauses left out.
double play_timeline_elapsed_s(const PlayTimeline& timeline, double now_s);
// Goes to the frame on screen `elapsed_s` after the start, paused or not,
// kept within the passes to play; returns the time gone to, which the
// sound follows.
double play_timeline_seek(PlayTimeline& timeline, double elapsed_s, double now_s);
