// SPDX-License-Identifier: MIT
#include "tools/video/video_progress.h"

#include <unistd.h>

#include <cstdio>

namespace {

constexpr auto REDRAW = std::chrono::milliseconds(200);

}  // namespace

// last_ starts equal to start_, so an export that ends within 200 ms draws no line at all.
VideoProgress::VideoProgress(double total_seconds, int64_t total_frames)
    : shown_(isatty(STDERR_FILENO) == 1),
      total_seconds_(total_seconds),
      total_frames_(total_frames),
      start_(std::chrono::steady_clock::now()),
      last_(start_) {}

void VideoProgress::update(double done_seconds, int64_t done_frames) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    // Returning before last_ moves measures the gap from the last line drawn, not from the last
    // call.
    if (now - last_ < REDRAW) return;
    last_ = now;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const double share = total_seconds_ > 0 ? done_seconds / total_seconds_ : 1.0;
    std::fprintf(stderr, "\r\033[Kframe %lld of %lld, %.1f s of %.1f s", static_cast<long long>(done_frames),
                 static_cast<long long>(total_frames_), done_seconds, total_seconds_);
    // At a share of 0.25 after 10 s this gives 10 / 0.25 - 10 = 30 s. The threshold also keeps a
    // share of 0 from being divided by.
    if (share > 0.01) std::fprintf(stderr, ", %.0f s left", elapsed / share - elapsed);
    std::fflush(stderr);
    drawn_ = true;
}

void VideoProgress::finish() {
    if (!drawn_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
}
