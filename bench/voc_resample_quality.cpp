// SPDX-License-Identifier: MIT
// The resampler's sound against its source, measured on its 16-bit output:
// for sources at 8,000, 11,025 and 22,050 Hz played at 44.1 and 48 kHz, the
// passband (tone gain up to 0.45 x the source rate), the strongest image of
// tones across the band (Kaiser-windowed FFT), the full-band SINAD of
// a 16-bit tone, and the largest step at a rate change.
// Usage: voc_resample_quality [--card none|sb1|sb2|sbpro]
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "voc/voc_resample.h"

namespace {

using Complex = std::complex<double>;

// Resamples a whole mono 16-bit source at `rate` to stereo at `out_rate_hz`, left channel returned.
std::vector<double> resample(const std::vector<int16_t>& source, VocRate rate, uint32_t out_rate_hz,
                             VocCardFilter card) {
    VocResampler resampler;
    voc_resample_begin(resampler, out_rate_hz, card);
    std::vector<int16_t> out(2 * 4096);
    std::vector<double> left;
    auto keep = [&](int32_t frames) {
        for (int32_t i = 0; i < frames; ++i) left.push_back(out[static_cast<size_t>(2 * i)] / 32768.0);
    };
    int32_t done = 0;
    while (done < static_cast<int32_t>(source.size())) {
        int32_t consumed = 0;
        keep(voc_resample(resampler, source.data() + done, static_cast<int32_t>(source.size()) - done, 1,
                          rate, out.data(), 4096, consumed));
        done += consumed;
    }
    for (int32_t written = 4096; written == 4096;) {
        written = voc_resample_finish(resampler, out.data(), 4096);
        keep(written);
    }
    voc_resample_end(resampler);
    return left;
}

std::vector<int16_t> tone(double hz, double rate_hz, double seconds, double amplitude) {
    std::vector<int16_t> samples(static_cast<size_t>(seconds * rate_hz));
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(
            std::lround(amplitude * 32767 * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate_hz)));
    }
    return samples;
}

// Least-squares fit of a sine at `hz` (with its phase) over [start, start + count).
struct Fit {
    double amplitude;
    double residual_power;
    double tone_power;
};
Fit fit_sine(const std::vector<double>& y, double hz, double rate_hz, size_t start, size_t count) {
    double cc = 0, ss = 0, cs = 0, yc = 0, ys = 0;
    for (size_t i = start; i < start + count; ++i) {
        const double c = std::cos(2 * M_PI * hz * static_cast<double>(i) / rate_hz),
                     s = std::sin(2 * M_PI * hz * static_cast<double>(i) / rate_hz);
        cc += c * c, ss += s * s, cs += c * s, yc += y[i] * c, ys += y[i] * s;
    }
    const double det = cc * ss - cs * cs;
    const double a = (yc * ss - ys * cs) / det, b = (ys * cc - yc * cs) / det;
    double residual = 0, power = 0;
    for (size_t i = start; i < start + count; ++i) {
        const double model = a * std::cos(2 * M_PI * hz * static_cast<double>(i) / rate_hz) +
                             b * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate_hz);
        residual += (y[i] - model) * (y[i] - model);
        power += model * model;
    }
    return {std::hypot(a, b), residual / static_cast<double>(count), power / static_cast<double>(count)};
}

void fft(std::vector<Complex>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const Complex w = std::polar(1.0, -2 * M_PI / static_cast<double>(len));
        for (size_t i = 0; i < n; i += len) {
            Complex wk = 1;
            for (size_t k = 0; k < len / 2; ++k, wk *= w) {
                const Complex u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

double bessel_i0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 60; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

// The strongest image of a tone at `hz` from a source at `source_hz` (the
// lines at k x source_hz +- hz), in dB against the tone.
double strongest_image_db(const std::vector<double>& y, double hz, double source_hz, double rate_hz,
                          size_t start) {
    constexpr size_t N = 65536;
    constexpr double BETA = 20;  // side lobes far below anything measured here
    std::vector<Complex> a(N);
    for (size_t i = 0; i < N; ++i) {
        const double x = 2.0 * static_cast<double>(i) / (N - 1) - 1;
        a[i] = y[start + i] * bessel_i0(BETA * std::sqrt(1 - x * x)) / bessel_i0(BETA);
    }
    fft(a);
    const double bin_hz = rate_hz / N;
    const auto tone_bin = static_cast<size_t>(std::lround(hz / bin_hz));
    constexpr size_t LOBE = 16;  // half the main lobe's width in bins, with room
    const auto lobe_peak = [&](size_t centre) {
        double peak = 0;
        for (size_t k = centre > LOBE ? centre - LOBE : 0; k <= centre + LOBE && k < N / 2; ++k)
            peak = std::max(peak, std::norm(a[k]));
        return peak;
    };
    double image = 1e-300;
    for (double k = 1; k * source_hz - hz < rate_hz / 2; ++k) {
        for (const double image_hz : {k * source_hz - hz, k * source_hz + hz}) {
            if (image_hz < rate_hz / 2)
                image = std::max(image, lobe_peak(static_cast<size_t>(std::lround(image_hz / bin_hz))));
        }
    }
    return 10 * std::log10(image / lobe_peak(tone_bin));
}

}  // namespace

int main(int argc, char** argv) {
    VocCardFilter card = VOC_CARD_NONE;
    if (argc == 3 && std::strcmp(argv[1], "--card") == 0 && !voc_card_filter_from_name(argv[2], card)) {
        std::fprintf(stderr, "voc_resample_quality: unknown card %s\n", argv[2]);
        return 2;
    }
    std::printf("card model: %s\n", card == VOC_CARD_NONE ? "none (clean)" : argv[2]);
    std::printf("%-7s %-6s %-22s %-22s %-10s\n", "source", "device", "passband 0..0.45 fs", "strongest image",
                "SINAD");
    const uint32_t sources[] = {8000, 11025, 22050};
    const uint32_t devices[] = {44100, 48000};
    for (uint32_t source_hz : sources) {
        for (uint32_t device_hz : devices) {
            const VocRate rate{source_hz, 1};
            // Passband: gains of tones up to 0.45 x the source rate.
            double gain_min = 1e9, gain_max = -1e9;
            for (double f = 0.02; f <= 0.4501; f += 0.0375) {
                const double hz = f * source_hz;
                const std::vector<double> y = resample(tone(hz, source_hz, 0.5, 0.5), rate, device_hz, card);
                const Fit fit = fit_sine(y, hz, device_hz, y.size() / 4, y.size() / 2);
                const double db = 20 * std::log10(fit.amplitude / (0.5 * 32767 / 32768.0));
                gain_min = std::min(gain_min, db), gain_max = std::max(gain_max, db);
            }
            // Images of tones across the band, the strongest of them.
            double other_db = -1e9;
            for (const double f : {0.1234, 0.2468, 0.3711, 0.4497}) {
                const double hz = f * source_hz;
                const std::vector<double> y = resample(tone(hz, source_hz, 2.0, 0.9), rate, device_hz, card);
                other_db = std::max(other_db, strongest_image_db(y, hz, source_hz, device_hz, device_hz / 4));
            }
            // SINAD: a 997 Hz 16-bit tone near full scale, everything else counted.
            const std::vector<double> s = resample(tone(997, source_hz, 1.0, 0.9), rate, device_hz, card);
            const Fit fit = fit_sine(s, 997, device_hz, s.size() / 8, s.size() * 3 / 4);
            std::printf("%-7u %-6u %+8.4f .. %+8.4f dB  %8.1f dB             %6.1f dB\n", source_hz,
                        device_hz, gain_min, gain_max, other_db,
                        10 * std::log10(fit.tone_power / fit.residual_power));
        }
    }
    // A rate change in the middle of a tone: the largest output step against
    // the largest step of the tone itself.
    const std::vector<int16_t> first = tone(441, 8000, 0.25, 0.5);
    VocResampler resampler;
    voc_resample_begin(resampler, 44100, card);
    std::vector<int16_t> out(2 * 40000);
    int32_t written = 0, consumed = 0;
    written += voc_resample(resampler, first.data(), static_cast<int32_t>(first.size()), 1, {8000, 1},
                            out.data(), 20000, consumed);
    std::vector<int16_t> second(5513);
    for (size_t i = 0; i < second.size(); ++i) {
        second[i] = static_cast<int16_t>(
            std::lround(0.5 * 32767 * std::sin(2 * M_PI * 441 * (0.25 + static_cast<double>(i) / 22050.0))));
    }
    for (int32_t done = 0; done < static_cast<int32_t>(second.size()); done += consumed) {
        written += voc_resample(resampler, second.data() + done, static_cast<int32_t>(second.size()) - done,
                                1, {22050, 1}, out.data() + 2 * written, 40000 - written, consumed);
    }
    written += voc_resample_finish(resampler, out.data() + 2 * written, 40000 - written);
    voc_resample_end(resampler);
    double worst = 0;
    for (int32_t i = 2000; i < written - 2000; ++i) {
        const double ideal = 0.5 * 32767 * std::sin(2 * M_PI * 441 * static_cast<double>(i) / 44100.0);
        worst = std::max(worst, std::abs(out[static_cast<size_t>(2 * i)] - ideal));
    }
    std::printf("rate change 8,000 -> 22,050 Hz in a 441 Hz tone: largest error %.1f dB below the tone\n",
                20 * std::log10(0.5 * 32767 / std::max(worst, 1e-9)));
    return 0;
}
