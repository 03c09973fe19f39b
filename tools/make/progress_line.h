// SPDX-License-Identifier: MIT
// A progress line for long runs, shown on standard error only when it is a
// terminal, redrawn in place a few times a second and cleared at the end.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>

class ProgressLine {
public:
    // `command` starts the line; `total` is the frames to read, 0 when not
    // known in advance.
    ProgressLine(const char* command, int64_t total);
    ~ProgressLine();  // clears the line
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void read_one();
    // After reading: the number of frames that will be written.
    void start_writing(int64_t frames);
    void wrote_one();

private:
    void show();
    double elapsed_seconds() const;

    const char* command_;
    bool shown_;
    int64_t total_, read_ = 0, to_write_ = 0, written_ = 0;
    std::chrono::steady_clock::time_point start_, writing_start_, last_shown_;
    size_t width_ = 0;
};
