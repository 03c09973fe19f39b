// SPDX-License-Identifier: MIT
// Resampling to the device rate: exact length for any rate and over rate
// changes, unchanged sound at the output rate, a clean band-limited tone,
// no click where the rate changes, the card models' filters, and the
// rise and fall at the voice's edges.
#include "voc/voc_resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "voc/voc_card_filter.h"
#include "voc/voc_edges.h"

namespace {

struct Resampled {
    std::vector<int16_t> stereo;
    int32_t written_before_finish = 0;
    int32_t pending_before_finish = 0;
};

struct Piece {
    std::vector<int16_t> samples;  // empty: silence of `frames` frames
    uint8_t channels;
    VocRate rate;
    int32_t frames;
};

// Feeds the pieces in chunks of `chunk` frames through an output of `room` frames.
Resampled resample_pieces(const std::vector<Piece>& pieces, uint32_t out_rate, int32_t chunk, int32_t room,
                          VocCardFilter card = VOC_CARD_NONE) {
    VocResampler resampler;
    voc_resample_begin(resampler, out_rate, card);
    Resampled result;
    std::vector<int16_t> out(static_cast<size_t>(2 * room));
    for (const Piece& piece : pieces) {
        const int32_t frames = piece.samples.empty()
                                   ? piece.frames
                                   : static_cast<int32_t>(piece.samples.size()) / piece.channels;
        for (int32_t start = 0; start < frames;) {
            const int32_t take = std::min(chunk, frames - start);
            const int16_t* in =
                piece.samples.empty() ? nullptr : piece.samples.data() + start * piece.channels;
            int32_t consumed = 0;
            const int32_t written =
                voc_resample(resampler, in, take, piece.channels, piece.rate, out.data(), room, consumed);
            result.stereo.insert(result.stereo.end(), out.begin(), out.begin() + 2 * written);
            start += consumed;
        }
    }
    result.written_before_finish = static_cast<int32_t>(result.stereo.size() / 2);
    result.pending_before_finish = voc_resample_pending(resampler);
    for (;;) {
        const int32_t written = voc_resample_finish(resampler, out.data(), room);
        result.stereo.insert(result.stereo.end(), out.begin(), out.begin() + 2 * written);
        if (written < room) break;
    }
    voc_resample_end(resampler);
    return result;
}

Resampled resample_all(const std::vector<int16_t>& in, uint8_t channels, VocRate rate, uint32_t out_rate,
                       int32_t chunk, int32_t room, VocCardFilter card = VOC_CARD_NONE) {
    return resample_pieces({{in, channels, rate, 0}}, out_rate, chunk, room, card);
}

std::vector<int16_t> ramp(size_t count) {
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(i * 37 % 60000 - 30000);
    return samples;
}

std::vector<int16_t> sine(double hz, double rate_hz, size_t count, double amplitude, double start_s = 0) {
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i) {
        const double t = start_s + static_cast<double>(i) / rate_hz;
        samples[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * t)));
    }
    return samples;
}

// Least-squares fit of a sine at `hz` to the left channel over [from, to):
// its amplitude and the power of everything else, in dB against the tone.
struct ToneFit {
    double amplitude;
    double rest_db;
};
ToneFit fit_tone(const std::vector<int16_t>& stereo, double hz, double rate_hz, size_t from, size_t to) {
    double cc = 0, ss = 0, cs = 0, yc = 0, ys = 0;
    for (size_t i = from; i < to; ++i) {
        const double w = 2 * M_PI * hz * static_cast<double>(i) / rate_hz;
        const double y = stereo[2 * i];
        cc += std::cos(w) * std::cos(w), ss += std::sin(w) * std::sin(w), cs += std::cos(w) * std::sin(w);
        yc += y * std::cos(w), ys += y * std::sin(w);
    }
    const double det = cc * ss - cs * cs;
    const double a = (yc * ss - ys * cs) / det, b = (ys * cc - yc * cs) / det;
    double rest = 0, tone = 0;
    for (size_t i = from; i < to; ++i) {
        const double w = 2 * M_PI * hz * static_cast<double>(i) / rate_hz;
        const double model = a * std::cos(w) + b * std::sin(w);
        rest += (stereo[2 * i] - model) * (stereo[2 * i] - model);
        tone += model * model;
    }
    return {std::hypot(a, b), 10 * std::log10(rest / tone)};
}

TEST(VocResample, SameRatePassesFramesUnchanged) {
    const std::vector<int16_t> mono = ramp(1001);
    const Resampled from_mono = resample_all(mono, 1, {22050, 1}, 22050, 1000, 64);
    ASSERT_EQ(from_mono.stereo.size(), 2 * mono.size());
    for (size_t i = 0; i < mono.size(); ++i) {
        EXPECT_EQ(from_mono.stereo[2 * i], mono[i]) << i;
        EXPECT_EQ(from_mono.stereo[2 * i + 1], mono[i]) << i;
    }
    const std::vector<int16_t> stereo = ramp(2000);
    EXPECT_EQ(resample_all(stereo, 2, {44100, 1}, 44100, 7, 3).stereo, stereo);
}

// Output frames fall at k / out_rate for every k before the sound's end, and
// what is pending before the finish is what the finish still gives.
TEST(VocResample, LengthIsTheSoundsDurationRoundedUp) {
    struct Case {
        VocRate rate;
        uint32_t out_rate;
        size_t frames;
        size_t expected;
    } cases[] = {
        {{1000000, 91}, 44100, 10000, 40131},  // 0.91 s exactly
        {{1000000, 45}, 48000, 999, 2158},     // 2,157.84 frames
        {{44100, 1}, 8000, 44100, 8000},
        {{1000000, 256}, 44100, 1, 12},                           // one frame of 256 us
        {{256000000, (65536 - 0xD3A4) * 2}, 44100, 5000, 19563},  // 19,562.4
    };
    for (const Case& c : cases) {
        for (int32_t chunk : {1, 333, 100000}) {
            const Resampled r =
                resample_all(std::vector<int16_t>(c.frames, 5), 1, c.rate, c.out_rate, chunk, 17);
            EXPECT_EQ(r.stereo.size() / 2, c.expected) << voc_rate_hz(c.rate) << " chunk " << chunk;
            EXPECT_EQ(static_cast<size_t>(r.written_before_finish + r.pending_before_finish), c.expected);
            for (int16_t s : r.stereo) ASSERT_EQ(s, 5) << "a level stays exactly that level";
        }
    }
}

// A 16-bit tone keeps its level and gains no noise or images beyond the
// 16-bit output's own rounding.
TEST(VocResample, ToneComesOutBandLimitedAndClean) {
    struct Case {
        uint32_t source_hz;
        uint32_t out_hz;
        double tone_hz;  // up to 0.45 x the source rate
    } cases[] = {{8000, 44100, 3600}, {11025, 48000, 997}, {22050, 44100, 9922}, {8000, 48000, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.source_hz << " Hz to " << c.out_hz << " Hz, tone " << c.tone_hz);
        const auto frames = static_cast<size_t>(c.source_hz / 4);
        const Resampled r = resample_all(sine(c.tone_hz, c.source_hz, frames, 29000), 1, {c.source_hz, 1},
                                         c.out_hz, 4096, 1000);
        const size_t out_frames = r.stereo.size() / 2;
        const ToneFit fit = fit_tone(r.stereo, c.tone_hz, c.out_hz, out_frames / 8, out_frames * 7 / 8);
        EXPECT_NEAR(20 * std::log10(fit.amplitude / 29000), 0.0, 0.1);
        EXPECT_LT(fit.rest_db, -85.0);
    }
}

// A tone that goes on across rate changes, also through a run at the output
// rate, is followed without a step where the rate changes.
TEST(VocResample, RateChangeInsideAToneHasNoClick) {
    constexpr double HZ = 441, AMPLITUDE = 16000;
    const std::vector<Piece> pieces = {
        {sine(HZ, 8000, 2000, AMPLITUDE), 1, {8000, 1}, 0},
        {sine(HZ, 22050, 5513, AMPLITUDE, 0.25), 1, {22050, 1}, 0},
        {sine(HZ, 44100, 11025, AMPLITUDE, 0.25 + 5513 / 22050.0), 1, {44100, 1}, 0},
        {sine(HZ, 11025, 2756, AMPLITUDE, 0.25 + 5513 / 22050.0 + 0.25), 1, {11025, 1}, 0},
    };
    const Resampled r = resample_pieces(pieces, 44100, 1000, 700);
    const size_t frames = r.stereo.size() / 2;
    ASSERT_GT(frames, 40000u);
    double worst = 0;
    for (size_t i = 1000; i < frames - 1000; ++i) {
        const double ideal = AMPLITUDE * std::sin(2 * M_PI * HZ * static_cast<double>(i) / 44100);
        worst = std::max(worst, std::abs(r.stereo[2 * i] - ideal));
    }
    EXPECT_LT(worst, AMPLITUDE / 100) << "the largest error is " << worst;
}

// Rate changes and silence at its own rate keep the clock, and a level held
// across them stays that level.
TEST(VocResample, RateChangesAndSilenceKeepTheClock) {
    const std::vector<Piece> pieces = {
        {std::vector<int16_t>(100, 300), 1, {4000, 1}, 0},  // 200 output frames
        {{}, 1, {16000, 1}, 100},                           // silence holding the level: 50
        {std::vector<int16_t>(2, -700), 2, {8000, 1}, 0},   // one stereo frame: 1
    };
    for (int32_t chunk : {1, 64}) {
        const Resampled r = resample_pieces(pieces, 8000, chunk, 33);
        ASSERT_EQ(r.stereo.size(), 2u * (200 + 50 + 1)) << chunk;
        // Exactly the level, until the pre-ringing of the last frame's step
        // (a few frames ahead of it, far below the step's size).
        for (size_t i = 0; i < 2 * 150; ++i)
            ASSERT_EQ(r.stereo[i], 300) << "sample " << i << " chunk " << chunk;
        for (size_t i = 2 * 150; i < 2 * 240; ++i) ASSERT_NEAR(r.stereo[i], 300, 8) << "sample " << i;
        EXPECT_LT(r.stereo.back(), 0) << "the last frame heads for its own level";
    }
}

TEST(VocCardFilter, NamesAndCutOffs) {
    struct Case {
        const char* name;
        bool known;
        VocCardFilter filter;
        uint32_t cutoff_hz;
    } cases[] = {{"none", true, VOC_CARD_NONE, 0},  {"sb1", true, VOC_CARD_SB1, 3800},
                 {"sb2", true, VOC_CARD_SB2, 4800}, {"sbpro", true, VOC_CARD_SBPRO, 3200},
                 {"SB1", false, VOC_CARD_NONE, 0},  {"", false, VOC_CARD_NONE, 0},
                 {"sb16", false, VOC_CARD_NONE, 0}};
    for (const Case& c : cases) {
        VocCardFilter filter = VOC_CARD_NONE;
        EXPECT_EQ(voc_card_filter_from_name(c.name, filter), c.known) << c.name;
        if (!c.known) continue;
        EXPECT_EQ(filter, c.filter) << c.name;
        EXPECT_EQ(voc_card_filter_cutoff_hz(filter), c.cutoff_hz) << c.name;
    }
}

// The card models: a low tone passes, a tone at the cut-off is 3 dB down
// (the second-order filter) and a little more for the held steps, a tone
// well above it is cut; the length stays the sound's.
TEST(VocCardFilter, ModelsFilterAtTheirCutOff) {
    for (const VocCardFilter card : {VOC_CARD_SB1, VOC_CARD_SB2, VOC_CARD_SBPRO}) {
        const double cutoff = voc_card_filter_cutoff_hz(card);
        SCOPED_TRACE(cutoff);
        struct Tone {
            double hz;
            double low_db, high_db;
        } tones[] = {{500, -0.2, 0.05}, {cutoff, -4.0, -2.9}, {cutoff * 2.5, -99, -14}};
        for (const Tone& t : tones) {
            const Resampled r =
                resample_all(sine(t.hz, 22050, 5513, 20000), 1, {22050, 1}, 44100, 4096, 1000, card);
            ASSERT_EQ(r.stereo.size(), 2u * 11026);
            const ToneFit fit = fit_tone(r.stereo, t.hz, 44100, 2000, 9000);
            const double db = 20 * std::log10(fit.amplitude / 20000);
            EXPECT_GE(db, t.low_db) << t.hz;
            EXPECT_LE(db, t.high_db) << t.hz;
        }
    }
}

}  // namespace

TEST(VocEdges, RiseLastsTwoMillisecondsAndMeetsTheFirstFrame) {
    const struct {
        uint32_t rate_hz;
        int32_t frames;
    } cases[] = {{8000, 16}, {11025, 22}, {22050, 44}, {44100, 88}, {48000, 96}, {499, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate_hz);
        ASSERT_EQ(voc_rise_frames(c.rate_hz), c.frames);
        const int16_t first[2] = {32767, -20000};
        std::vector<int16_t> rise(2 * static_cast<size_t>(c.frames) + 2, 7);
        voc_rise(first, c.frames, rise.data());
        // Nothing past the rise is written.
        EXPECT_EQ(rise[rise.size() - 2], 7);
        EXPECT_EQ(rise.back(), 7);
        if (c.frames == 0) continue;
        for (int ch = 0; ch < 2; ++ch) {
            SCOPED_TRACE(ch);
            const int32_t target = first[ch];
            const int32_t start = rise[static_cast<size_t>(ch)];
            const int32_t end = rise[2 * static_cast<size_t>(c.frames - 1) + ch];
            // It starts within 1% of the middle, keeps the first frame's sign
            // and moves toward it without a turn.
            EXPECT_LE(std::abs(start), std::abs(target) / 100);
            int32_t before = 0;
            for (int32_t i = 0; i < c.frames; ++i) {
                const int32_t level = rise[2 * static_cast<size_t>(i) + ch];
                EXPECT_GE(level * (target > 0 ? 1 : -1), before * (target > 0 ? 1 : -1)) << "frame " << i;
                before = level;
            }
            // The curve is symmetric: its last step onto the first frame is
            // its first step off the middle, within rounding.
            EXPECT_LE(std::abs(target - end), std::abs(start) + 1);
            EXPECT_GT(std::abs(end), std::abs(target) * 99 / 100);
        }
    }
}

TEST(VocEdges, FallReachesTheMiddleWithoutOvershoot) {
    const struct {
        int16_t level;
        int32_t steps;
    } cases[] = {{32767, 128}, {-32767, 128}, {-32768, 128}, {257, 2}, {256, 1}, {-1, 1}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        int16_t level = c.level;
        int32_t steps = 0;
        while (level != 0 && steps < 1000) {
            const int16_t next = voc_fall_step(level);
            EXPECT_LT(std::abs(next), std::abs(level));
            EXPECT_GE(next * level, 0) << "crossed the middle from " << level;
            EXPECT_LE(std::abs(level - next), 256);
            level = next;
            ++steps;
        }
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(voc_fall_step(level), 0);
    }
}
