// SPDX-License-Identifier: MIT
#include "voc/voc_rate_clock.h"

namespace {

// Products of frame counts, rate terms and the output rate exceed 64 bits
// over a long voice.
__extension__ typedef unsigned __int128 Wide;

// Output frames of the current run: those whose time, lead + k * num units
// after the run's start, comes before its end at in_frames * den * out units.
uint64_t run_frames(const VocRateClock& clock) {
    if (clock.rate.den == 0) return 0;
    const Wide end = static_cast<Wide>(clock.in_frames) * clock.rate.den * clock.out_rate_hz;
    if (end <= clock.lead) return 0;
    return static_cast<uint64_t>((end - clock.lead + clock.rate.num - 1) / clock.rate.num);
}

}  // namespace

void voc_clock_begin(VocRateClock& clock, uint32_t out_rate_hz) {
    clock = VocRateClock{};
    clock.out_rate_hz = out_rate_hz;
}

void voc_clock_set_rate(VocRateClock& clock, VocRate rate) {
    if (rate.num == 0 || rate.den == 0 || (clock.rate.den != 0 && voc_rate_equal(rate, clock.rate))) return;
    if (clock.rate.den != 0) {
        const uint64_t frames = run_frames(clock);
        // What is left from the run's end to the next output frame, carried
        // into the units of the new rate (rounded to the nearest unit: far
        // below a nanosecond, and never more than one output frame).
        const Wide next = static_cast<Wide>(frames) * clock.rate.num + clock.lead;
        const Wide end = static_cast<Wide>(clock.in_frames) * clock.rate.den * clock.out_rate_hz;
        const Wide left = next - end;
        clock.lead = static_cast<uint64_t>((left * rate.num + clock.rate.num / 2) / clock.rate.num);
        if (clock.lead >= rate.num) clock.lead = rate.num - 1;
        clock.frames_before += frames;
    }
    clock.rate = rate;
    clock.in_frames = 0;
}

void voc_clock_advance(VocRateClock& clock, uint64_t in_frames) {
    clock.in_frames += in_frames;
}

uint64_t voc_clock_frames(const VocRateClock& clock) {
    return clock.frames_before + run_frames(clock);
}
