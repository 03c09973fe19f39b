#include "voc/voc_resample.h"

namespace {

// Writes the output frames that fall inside `current`'s time, interpolated
// towards `next`. Returns false when the output filled up first.
bool span(VocResampler& r, const int16_t* next, int16_t* out, int32_t out_capacity, int32_t& written) {
    const uint64_t length = r.current_rate.den * r.out_rate_hz;
    while (r.time < length) {
        if (written == out_capacity) return false;
        for (int c = 0; c < 2; ++c) {
            const int64_t delta = next[c] - r.current[c];
            out[2 * written + c] = static_cast<int16_t>(r.current[c] + delta * static_cast<int64_t>(r.time) /
                                                                           static_cast<int64_t>(length));
        }
        ++written;
        r.time += r.current_rate.num;
    }
    return true;
}

}  // namespace

void voc_resample_begin(VocResampler& resampler, uint32_t out_rate_hz) {
    resampler = VocResampler{};
    resampler.out_rate_hz = out_rate_hz;
}

int32_t voc_resample(VocResampler& r, const int16_t* in, int32_t in_frames, uint8_t channels, VocRate rate,
                     int16_t* out, int32_t out_capacity, int32_t& consumed) {
    consumed = 0;
    int32_t written = 0;
    if (rate.num == 0 || rate.den == 0) return 0;
    while (consumed < in_frames) {
        int16_t next[2] = {r.current[0], r.current[1]};
        if (in != nullptr) {
            const int16_t* frame = in + consumed * channels;
            next[0] = frame[0];
            next[1] = channels == 2 ? frame[1] : frame[0];
        }
        if (r.have_current && !span(r, next, out, out_capacity, written)) break;
        if (r.have_current) {
            r.time -= r.current_rate.den * r.out_rate_hz;
            // Carry the time left over into the units of the new rate.
            if (rate.num != r.current_rate.num) {
                r.time = static_cast<uint64_t>(static_cast<long double>(r.time) * rate.num / r.current_rate.num);
            }
        }
        r.have_current = true;
        r.current[0] = next[0];
        r.current[1] = next[1];
        r.current_rate = rate;
        ++consumed;
    }
    return written;
}

int32_t voc_resample_finish(VocResampler& r, int16_t* out, int32_t out_capacity) {
    int32_t written = 0;
    if (!r.have_current) return 0;
    const int16_t hold[2] = {r.current[0], r.current[1]};
    if (span(r, hold, out, out_capacity, written)) r.have_current = false;
    return written;
}

int32_t voc_resample_pending(const VocResampler& r) {
    if (!r.have_current) return 0;
    const uint64_t length = r.current_rate.den * r.out_rate_hz;
    if (r.time >= length) return 0;
    return static_cast<int32_t>((length - r.time + r.current_rate.num - 1) / r.current_rate.num);
}
