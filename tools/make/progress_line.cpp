// SPDX-License-Identifier: MIT
#include "tools/make/progress_line.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

// At most five redraws a second, however fast frames are counted.
constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(200);

}  // namespace

// last_shown_ starts one interval in the past so that the first counted frame draws at once. When
// standard error is not a terminal, the counters still run but nothing is printed.
ProgressLine::ProgressLine(const char* command, int64_t total)
    : command_(command),
      shown_(isatty(STDERR_FILENO) == 1),
      total_(total),
      start_(std::chrono::steady_clock::now()),
      writing_start_(start_),
      last_shown_(start_ - REDRAW_INTERVAL) {}

ProgressLine::~ProgressLine() {
    // width_ is the widest line drawn so far, so this many blanks cover whatever is left on the
    // terminal line; 0 means nothing was drawn.
    if (shown_ && width_ > 0) std::fprintf(stderr, "\r%*s\r", static_cast<int>(width_), "");
}

void ProgressLine::read_one() {
    ++read_;
    show();
}

void ProgressLine::start_writing(int64_t frames) {
    to_write_ = frames;
    writing_start_ = std::chrono::steady_clock::now();
}

void ProgressLine::wrote_one() {
    ++written_;
    show();
}

double ProgressLine::elapsed_seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void ProgressLine::show() {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    // A redraw that comes too soon is dropped, not put off: the counts are kept and the next
    // redraw shows them.
    if (now - last_shown_ < REDRAW_INTERVAL) return;
    last_shown_ = now;
    // Time left from the pace so far: reading is taken to be as slow again
    // for writing, until writing shows its own pace.
    double left = -1;
    if (to_write_ > 0 && written_ > 0) {
        const double writing = std::chrono::duration<double>(now - writing_start_).count();
        // With 10 of 40 frames written in 2 s, 2 / 10 * 30 gives 6 s left.
        left = writing / static_cast<double>(written_) * static_cast<double>(to_write_ - written_);
    } else if (to_write_ == 0 && total_ > 0 && read_ > 0) {
        const double per_frame = elapsed_seconds() / static_cast<double>(read_);
        // With 25 of 100 frames read in 5 s, each takes 0.2 s and 200 - 25 = 175 steps remain, so
        // 35 s.
        left = per_frame * static_cast<double>(2 * total_ - read_);
    }
    char line[160];
    int length =
        std::snprintf(line, sizeof line, "flitool %s: read %lld", command_, static_cast<long long>(read_));
    if (total_ > 0)
        length +=
            std::snprintf(line + length, sizeof line - length, " of %lld", static_cast<long long>(total_));
    length += std::snprintf(line + length, sizeof line - length, " frames, wrote %lld",
                            static_cast<long long>(written_));
    if (to_write_ > 0)
        length +=
            std::snprintf(line + length, sizeof line - length, " of %lld", static_cast<long long>(to_write_));
    if (left >= 0) length += std::snprintf(line + length, sizeof line - length, ", about %.0f s left", left);
    const size_t shown_width = static_cast<size_t>(length);
    // The line ends without a newline so that the next carriage return overwrites it; the blanks
    // wipe the tail of a longer line drawn before.
    std::fprintf(stderr, "\r%s%*s", line, static_cast<int>(width_ > shown_width ? width_ - shown_width : 0),
                 "");
    std::fflush(stderr);
    width_ = std::max(width_, shown_width);
}
