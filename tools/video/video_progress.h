// SPDX-License-Identifier: MIT
// The export's progress line on a terminal: frames, seconds of output done
// and the time left, redrawn a few times a second. Nothing when standard
// error is not a terminal.
#pragma once
#include <chrono>
#include <cstdint>

class VideoProgress {
public:
    VideoProgress(double total_seconds, int64_t total_frames);
    void update(double done_seconds, int64_t done_frames);
    // Clears the line.
    void finish();

private:
    bool shown_;
    double total_seconds_;
    int64_t total_frames_;
    std::chrono::steady_clock::time_point start_, last_;
    bool drawn_ = false;
};
