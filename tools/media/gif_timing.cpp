// SPDX-License-Identifier: MIT
#include "tools/media/gif_timing.h"

#include <algorithm>
#include <utility>

void GifFrameTimer::keep(Frame& frame, std::span<const uint8_t> pixels, std::span<const uint8_t> palette,
                         int64_t start_cs) {
    frame.pixels.assign(pixels.begin(), pixels.end());
    frame.palette.assign(palette.begin(), palette.end());
    frame.start_cs = start_cs;
    frame.set = true;
}

bool GifFrameTimer::same(const Frame& frame, std::span<const uint8_t> pixels,
                         std::span<const uint8_t> palette) {
    return std::ranges::equal(frame.pixels, pixels) && std::ranges::equal(frame.palette, palette);
}

bool GifFrameTimer::write_shown(int64_t until_cs) {
    int64_t delay = std::max<int64_t>(until_cs - shown_.start_cs, GIF_SHORTEST_DELAY_CS);
    // A delay longer than the field holds is the same image again; no piece is left too short.
    while (delay > UINT16_MAX) {
        const int64_t piece = delay - UINT16_MAX >= GIF_SHORTEST_DELAY_CS ? UINT16_MAX : UINT16_MAX - 2;
        if (!write_(shown_.pixels, shown_.palette, static_cast<uint16_t>(piece))) return false;
        ++images_;
        delay -= piece;
    }
    ++images_;
    return write_(shown_.pixels, shown_.palette, static_cast<uint16_t>(delay));
}

bool GifFrameTimer::show_waiting(int64_t at_cs) {
    // A waiting frame that shows the picture on screen only lengthens it.
    if (same(shown_, waiting_.pixels, waiting_.palette)) return true;
    if (!write_shown(at_cs)) return false;
    std::swap(shown_, waiting_);
    shown_.start_cs = at_cs;
    shown_.set = true;
    waiting_.set = false;
    return true;
}

bool GifFrameTimer::add(std::span<const uint8_t> pixels, std::span<const uint8_t> palette, int64_t start_cs) {
    ++frames_;
    if (!shown_.set) {
        keep(shown_, pixels, palette, start_cs);
        return true;
    }
    // A frame that shows what the screen already shows changes nothing.
    if (same(waiting_.set ? waiting_ : shown_, pixels, palette)) return true;
    // A frame that starts with the one on screen replaces it before it is seen.
    if (!waiting_.set && start_cs == shown_.start_cs) {
        ++dropped_;
        keep(shown_, pixels, palette, start_cs);
        return true;
    }
    const int64_t next_change = shown_.start_cs + GIF_SHORTEST_DELAY_CS;
    if (start_cs < next_change) {
        if (waiting_.set) ++dropped_;
        keep(waiting_, pixels, palette, start_cs);
        return true;
    }
    if (waiting_.set) {
        // The waiting frame is on screen when the picture can next change,
        // unless this frame starts at that very moment.
        waiting_.set = false;
        if (start_cs == next_change) {
            ++dropped_;
        } else if (!show_waiting(next_change)) {
            return false;
        }
        if (same(shown_, pixels, palette)) return true;
        if (start_cs < shown_.start_cs + GIF_SHORTEST_DELAY_CS) {
            keep(waiting_, pixels, palette, start_cs);
            return true;
        }
    }
    if (!write_shown(start_cs)) return false;
    keep(shown_, pixels, palette, start_cs);
    return true;
}

bool GifFrameTimer::finish(int64_t end_cs) {
    if (!shown_.set) return true;
    if (waiting_.set) {
        const int64_t next_change = shown_.start_cs + GIF_SHORTEST_DELAY_CS;
        waiting_.set = false;
        if (end_cs - next_change < GIF_SHORTEST_DELAY_CS) {
            ++dropped_;
        } else if (!show_waiting(next_change)) {
            return false;
        }
    }
    const bool written = write_shown(end_cs);
    shown_.set = false;
    return written;
}
