// SPDX-License-Identifier: MIT
#include "voc/voc_card_filter.h"

#include <cmath>
#include <cstring>

namespace {

// Plays input frames through a model of a card's output: each is held for its share of model time
// and low-pass filtered. voc_card_begin sets the clock and the coefficients, then voc_card_hold
// and voc_card_render take turns, with the filter's state carried in the model from one held frame
// to the next. Render until it returns 0 before holding again, since a hold overwrites the count
// of frames still due.
struct CardName {
    const char* name;
    VocCardFilter filter;
    uint32_t cutoff_hz;
};

// The output filters of the card generations.
constexpr CardName CARDS[] = {
    {"none", VOC_CARD_NONE, 0},
    {"sb1", VOC_CARD_SB1, 3800},
    {"sb2", VOC_CARD_SB2, 4800},
    {"sbpro", VOC_CARD_SBPRO, 3200},
};

}  // namespace

bool voc_card_filter_from_name(const char* name, VocCardFilter& filter) {
    for (const CardName& card : CARDS) {
        if (std::strcmp(name, card.name) == 0) {
            filter = card.filter;
            return true;
        }
    }
    return false;
}

uint32_t voc_card_filter_cutoff_hz(VocCardFilter filter) {
    for (const CardName& card : CARDS) {
        if (card.filter == filter) return card.cutoff_hz;
    }
    return 0;
}

void voc_card_begin(VocCardModel& model, VocCardFilter filter, uint32_t out_rate_hz) {
    model = VocCardModel{};
    model.filter = filter;
    voc_clock_begin(model.clock, out_rate_hz * VOC_CARD_OVERSAMPLING);
    // Bilinear transform of a second-order Butterworth low-pass, the cut-off
    // prewarped so that it stands where the card's did.
    const double rate_hz = static_cast<double>(voc_card_rate_hz(model));
    // Stays below half the model's rate, where the tangent runs off to infinity: with 2000 Hz out
    // the model runs at 8000 and a 4800 Hz cut-off becomes 3600.
    const double cutoff_hz =
        std::fmin(static_cast<double>(voc_card_filter_cutoff_hz(filter)), rate_hz * 0.45);
    const double k = std::tan(M_PI * cutoff_hz / rate_hz);
    const double q = M_SQRT1_2;
    const double norm = 1.0 / (1.0 + k / q + k * k);
    // The three b terms sum to 4 * k * k * norm, as does 1 + a1 + a2, so a steady level passes at
    // gain 1.
    model.b0 = k * k * norm;
    model.b1 = 2.0 * model.b0;
    model.b2 = model.b0;
    model.a1 = 2.0 * (k * k - 1.0) * norm;
    model.a2 = (1.0 - k / q + k * k) * norm;
}

uint32_t voc_card_rate_hz(const VocCardModel& model) {
    return model.clock.out_rate_hz;
}

void voc_card_hold(VocCardModel& model, const float* value, VocRate rate) {
    voc_clock_set_rate(model.clock, rate);
    const uint64_t before = voc_clock_frames(model.clock);
    voc_clock_advance(model.clock, 1);
    // Taken from the clock's running total, not from a rounded ratio: at 176400 Hz a frame of 8000
    // Hz lasts 22.05 model frames, and a fixed 22 would drift.
    model.frames_left = voc_clock_frames(model.clock) - before;
    model.value[0] = value[0];
    model.value[1] = value[1];
}

int32_t voc_card_render(VocCardModel& model, float* out, int32_t capacity) {
    int32_t written = 0;
    for (; written < capacity && model.frames_left > 0; ++written, --model.frames_left) {
        for (int c = 0; c < 2; ++c) {
            // Transposed direct form II.
            const double x = model.value[c];
            const double y = model.b0 * x + model.state[c][0];
            // Needs state[c][1] from the step before, so it must run ahead of the line that
            // replaces it.
            model.state[c][0] = model.b1 * x - model.a1 * y + model.state[c][1];
            model.state[c][1] = model.b2 * x - model.a2 * y;
            out[2 * written + c] = static_cast<float>(y);
        }
    }
    return written;
}
