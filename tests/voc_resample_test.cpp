// Resampling to the device rate: exact length for any rate, unchanged sound
// at the same rate, interpolation between frames, rate changes and holds.
#include <gtest/gtest.h>

#include <vector>

#include "voc/voc_resample.h"

namespace {

struct Resampled {
    std::vector<int16_t> stereo;
    int32_t pending_before_finish = 0;
};

// Feeds `in` in chunks of `chunk` frames through an output of `room` frames.
Resampled resample_all(const std::vector<int16_t>& in, uint8_t channels, VocRate rate, uint32_t out_rate,
                       int32_t chunk, int32_t room) {
    VocResampler resampler;
    voc_resample_begin(resampler, out_rate);
    Resampled result;
    std::vector<int16_t> out(static_cast<size_t>(2 * room));
    const int32_t frames = static_cast<int32_t>(in.size()) / channels;
    for (int32_t start = 0; start < frames;) {
        const int32_t take = std::min(chunk, frames - start);
        int32_t consumed = 0;
        const int32_t written = voc_resample(resampler, in.data() + start * channels, take, channels, rate, out.data(),
                                             room, consumed);
        result.stereo.insert(result.stereo.end(), out.begin(), out.begin() + 2 * written);
        start += consumed;
    }
    result.pending_before_finish = voc_resample_pending(resampler);
    for (;;) {
        const int32_t written = voc_resample_finish(resampler, out.data(), room);
        result.stereo.insert(result.stereo.end(), out.begin(), out.begin() + 2 * written);
        if (written < room) break;
    }
    return result;
}

std::vector<int16_t> ramp(size_t count) {
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(i * 37 % 60000 - 30000);
    return samples;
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

// Output frames fall at k / out_rate for every k before the sound's end.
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
        {{1000000, 256}, 44100, 1, 12},        // one frame of 256 us
        {{256000000, (65536 - 0xD3A4) * 2}, 44100, 5000, 19563},  // 19,562.4
    };
    for (const Case& c : cases) {
        for (int32_t chunk : {1, 333, 100000}) {
            const Resampled r = resample_all(std::vector<int16_t>(c.frames, 5), 1, c.rate, c.out_rate, chunk, 17);
            EXPECT_EQ(r.stereo.size() / 2, c.expected) << voc_rate_hz(c.rate) << " chunk " << chunk;
            for (int16_t s : r.stereo) ASSERT_EQ(s, 5);
        }
    }
}

TEST(VocResample, InterpolatesBetweenFramesAndHoldsTheLast) {
    const Resampled up = resample_all({0, 1000, -1000}, 1, {11025, 1}, 44100, 3, 100);
    const std::vector<int16_t> left = {0, 250, 500, 750, 1000, 500, 0, -500, -1000, -1000, -1000, -1000};
    ASSERT_EQ(up.stereo.size(), 2 * left.size());
    for (size_t i = 0; i < left.size(); ++i) EXPECT_EQ(up.stereo[2 * i], left[i]) << i;
    // Before the finish, the last frame's four output frames are still to come.
    EXPECT_EQ(up.pending_before_finish, 4);
}

TEST(VocResample, RateChangesAndSilenceKeepTheClock) {
    VocResampler resampler;
    voc_resample_begin(resampler, 8000);
    std::vector<int16_t> out(2 * 1000);
    int32_t consumed = 0;
    const std::vector<int16_t> first(100, 300);  // 100 frames at 4 kHz: 200 output frames
    int32_t total = voc_resample(resampler, first.data(), 100, 1, {4000, 1}, out.data(), 1000, consumed);
    EXPECT_EQ(consumed, 100);
    // Silence at 16 kHz holds the level: 100 frames, 50 output frames.
    total += voc_resample(resampler, nullptr, 100, 1, {16000, 1}, out.data() + 2 * total, 1000 - total, consumed);
    const std::vector<int16_t> last = {-700, -700};  // one stereo frame at 8 kHz
    total += voc_resample(resampler, last.data(), 1, 2, {8000, 1}, out.data() + 2 * total, 1000 - total, consumed);
    total += voc_resample_finish(resampler, out.data() + 2 * total, 1000 - total);
    EXPECT_EQ(total, 200 + 50 + 1);
    for (int32_t i = 0; i < 250; ++i) EXPECT_EQ(out[static_cast<size_t>(2 * i)], 300) << i;
    EXPECT_EQ(out[2 * 250], -700);
}

}  // namespace
