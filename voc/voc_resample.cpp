// SPDX-License-Identifier: MIT
#include "voc/voc_resample.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

#include "voc/detail/voc_resample_output.h"

namespace {

// The shortest lead-in: longer than half the resampler's filter.
constexpr int32_t LEAD_IN_MIN = 128;
// Lengths tried beyond the shortest.
constexpr int32_t LEAD_IN_SEARCH = 128;

bool card_mode(const VocResampler& r) {
    return r.card_on;
}

// The level repeated, as input or output.
void fill_level(const VocResampler& r, float* frames, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        frames[2 * i] = r.level[0];
        frames[2 * i + 1] = r.level[1];
    }
}

// Linear interpolation in `count` frames at a fractional position, held
// beyond either end.
void frame_at(const float* frames, int32_t count, double position, float* value) {
    position = std::clamp(position, 0.0, static_cast<double>(count - 1));
    const auto at = static_cast<int32_t>(position);
    const int32_t next = std::min(at + 1, count - 1);
    const auto f = static_cast<float>(position - at);
    for (int c = 0; c < 2; ++c) value[c] = frames[2 * at + c] * (1 - f) + frames[2 * next + c] * f;
}

// The lead-in: the sound before the run (kept at `history_rate`), read at
// the run's rate.
void make_lead_in(VocResampler& r, VocRate rate, VocRate history_rate) {
    const double ratio = static_cast<double>(r.out_rate_hz) / voc_rate_hz(rate);
    // A length whose output is closest to whole frames, so that dropping it
    // leaves the run on the output grid.
    // At least LEAD_IN_MIN frames of output time as well when the run is
    // at a higher rate than the output (its filter spans more input frames).
    const int32_t shortest =
        std::min(VOC_RESAMPLE_LEAD_IN_MAX - LEAD_IN_SEARCH,
                 std::max(LEAD_IN_MIN, static_cast<int32_t>(std::ceil(LEAD_IN_MIN / ratio))));
    int32_t frames = shortest;
    double best = 1;
    for (int32_t n = shortest; n <= shortest + LEAD_IN_SEARCH; ++n) {
        const double off = std::abs(n * ratio - std::round(n * ratio));
        if (off < best) best = off, frames = n;
    }
    r.run.lead_in_frames = frames;
    r.run.skip = static_cast<uint64_t>(std::llround(frames * ratio));
    float ordered[2 * VOC_RESAMPLE_HISTORY_FRAMES];
    const int32_t count = r.history_frames;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t at =
            (r.history_next - count + i + VOC_RESAMPLE_HISTORY_FRAMES) % VOC_RESAMPLE_HISTORY_FRAMES;
        ordered[2 * i] = r.history[2 * at];
        ordered[2 * i + 1] = r.history[2 * at + 1];
    }
    const double step = voc_rate_hz(history_rate) / voc_rate_hz(rate);
    for (int32_t k = 0; k < frames; ++k) {
        if (count == 0) {
            r.lead_in[2 * k] = r.level[0];
            r.lead_in[2 * k + 1] = r.level[1];
        } else {
            frame_at(ordered, count, count - (frames - k) * step, r.lead_in + 2 * k);
        }
    }
}

void run_open(VocResampler& r, VocRate rate, VocRate previous_rate) {
    r.run = VocResampleRun{};
    r.run.rate = rate;
    r.run.base = r.clock.frames_before;
    if (rate.num == static_cast<uint64_t>(r.out_rate_hz) * rate.den) {
        r.run.kind = VOC_RUN_PASS;
        return;
    }
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    r.run.resampler = soxr_create(voc_rate_hz(rate), r.out_rate_hz, 2, &error, &io, &quality, &runtime);
    if (r.run.resampler == nullptr || error != nullptr) {
        if (r.run.resampler != nullptr) soxr_delete(r.run.resampler);
        r.run.resampler = nullptr;
        r.run.kind = VOC_RUN_HOLD;
        return;
    }
    r.run.kind = VOC_RUN_SOXR;
    make_lead_in(r, rate, previous_rate.den != 0 ? previous_rate : rate);
}

void run_release(VocResampler& r) {
    if (r.run.resampler != nullptr) soxr_delete(r.run.resampler);
    r.run = VocResampleRun{};
}

// One step of a soxr run: feeds the lead-in, then `in` (count frames), or
// once closed the extension, its last level held, and the end of input;
// emits what comes out. Returns the frames of `in` taken.
int32_t soxr_step(VocResampler& r, const float* in, int32_t count, bool& produced) {
    float hold[2 * VOC_RESAMPLE_CHUNK_FRAMES];
    const float* feed = in;
    int32_t feed_frames = count;
    int32_t* fed = nullptr;  // what the feed counts against, when not `in`
    int32_t hold_taken = 0;
    if (r.run.lead_in_fed < r.run.lead_in_frames) {
        feed = r.lead_in + 2 * r.run.lead_in_fed;
        feed_frames = r.run.lead_in_frames - r.run.lead_in_fed;
        fed = &r.run.lead_in_fed;
    } else if (r.run.closed && r.run.extension_fed < r.extension_frames) {
        feed = r.extension + 2 * r.run.extension_fed;
        feed_frames = r.extension_frames - r.run.extension_fed;
        fed = &r.run.extension_fed;
    } else if (r.run.closed && r.run.hold_left > 0) {
        feed_frames = std::min(VOC_RESAMPLE_CHUNK_FRAMES, r.run.hold_left);
        const float* last = r.extension_frames > 0 ? r.extension + 2 * (r.extension_frames - 1) : r.level;
        for (int32_t i = 0; i < feed_frames; ++i) hold[2 * i] = last[0], hold[2 * i + 1] = last[1];
        feed = hold;
        fed = &hold_taken;
    } else if (r.run.closed) {
        feed = nullptr;
        feed_frames = 0;
        r.run.input_ended = true;
    }
    float out[2 * VOC_RESAMPLE_CHUNK_FRAMES];
    const size_t room = static_cast<size_t>(std::min(VOC_RESAMPLE_CHUNK_FRAMES, voc_resample_queue_room(r)));
    size_t taken = 0;
    size_t made = 0;
    soxr_process(r.run.resampler, feed, static_cast<size_t>(feed_frames), &taken, out, room, &made);
    produced = made > 0 || taken > 0;
    if (fed != nullptr) {
        *fed += static_cast<int32_t>(taken);
        r.run.hold_left -= hold_taken;
        taken = 0;
    } else if (feed != nullptr && !card_mode(r)) {
        voc_clock_advance(r.clock, taken);
    }
    voc_resample_emit(r, out, static_cast<int32_t>(made));
    return feed == in ? static_cast<int32_t>(taken) : 0;
}

// Takes up to `count` input frames into the open run; false when nothing
// moved (the queue is full).
bool run_take(VocResampler& r, const float* in, int32_t count, int32_t& taken) {
    taken = 0;
    switch (r.run.kind) {
        case VOC_RUN_PASS:
        case VOC_RUN_HOLD: {
            taken = std::min(count, voc_resample_queue_room(r));
            if (!card_mode(r)) voc_clock_advance(r.clock, static_cast<uint64_t>(taken));
            if (r.run.kind == VOC_RUN_PASS) {
                voc_resample_emit(r, in, taken);
            } else {
                float frames[2 * VOC_RESAMPLE_CHUNK_FRAMES];
                const auto n = static_cast<int32_t>(
                    std::min<uint64_t>(voc_resample_run_limit(r) - r.run.written,
                                       static_cast<uint64_t>(voc_resample_queue_room(r))));
                fill_level(r, frames, std::min(n, VOC_RESAMPLE_CHUNK_FRAMES));
                voc_resample_emit(r, frames, std::min(n, VOC_RESAMPLE_CHUNK_FRAMES));
            }
            return taken > 0;
        }
        case VOC_RUN_SOXR: {
            bool produced = false;
            taken = soxr_step(r, in, count, produced);
            return produced;
        }
        case VOC_RUN_NONE:
            return false;
    }
    return false;
}

// Closes the open run at the end of the input so far. With a fade, the run
// plays on into the next sound (`next`, `frames` frames of `channels` at
// `next_rate`; null for silence, which holds the level), read at its rate.
void run_close(VocResampler& r, bool capture_fade, const int16_t* next, int32_t frames, uint8_t channels,
               VocRate next_rate) {
    r.run.wanted = voc_resample_run_limit(r);
    r.run.closed = true;
    r.run.capture_fade = capture_fade;
    r.fade_frames = 0;
    r.fade_used = 0;
    r.extension_frames = 0;
    if (capture_fade) {
        const double step = voc_rate_hz(next_rate) / voc_rate_hz(r.run.rate);
        r.extension_frames = VOC_RESAMPLE_EXTENSION_FRAMES;
        for (int32_t k = 0; k < r.extension_frames; ++k) {
            float* value = r.extension + 2 * k;
            const double position = std::min(k * step, static_cast<double>(frames - 1));
            const auto at = static_cast<int32_t>(position);
            if (next == nullptr || frames == 0 || at < 0) {
                value[0] = r.level[0], value[1] = r.level[1];
                continue;
            }
            const int32_t after = std::min(at + 1, frames - 1);
            const auto f = static_cast<float>(position - at);
            for (int c = 0; c < 2; ++c) {
                const int32_t channel = channels == 2 ? c : 0;
                value[c] = (next[at * channels + channel] * (1 - f) + next[after * channels + channel] * f) /
                           VOC_RESAMPLE_FULL_SCALE;
            }
        }
    }
    if (r.run.kind != VOC_RUN_SOXR) return;
    // Enough held level after that to carry soxr's delay and the fade out.
    const double delay = soxr_delay(r.run.resampler);
    const double needed = (delay + VOC_RESAMPLE_FADE_FRAMES + 16) * voc_rate_hz(r.run.rate) / r.out_rate_hz;
    r.run.hold_left = std::max(0, static_cast<int32_t>(std::ceil(needed)) + 16 - r.extension_frames);
}

bool run_done(const VocResampler& r) {
    return r.run.written >= r.run.wanted &&
           (!r.run.capture_fade || r.fade_frames == VOC_RESAMPLE_FADE_FRAMES);
}

// One step of playing out a closed run; true once it is all handed over.
bool run_drain(VocResampler& r) {
    if (run_done(r)) return true;
    if (r.run.kind == VOC_RUN_SOXR && !r.run.exhausted) {
        bool produced = false;
        soxr_step(r, nullptr, 0, produced);
        if (!produced && r.run.input_ended) r.run.exhausted = true;
        return run_done(r);
    }
    // What soxr did not give, or a run without it: the next sound as it
    // stands, then the last level.
    float frames[2 * VOC_RESAMPLE_CHUNK_FRAMES];
    const int32_t n = std::min(VOC_RESAMPLE_CHUNK_FRAMES, voc_resample_queue_room(r));
    fill_level(r, frames, n);
    if (r.run.kind != VOC_RUN_SOXR) {
        for (int32_t i = 0; i < n && r.run.extension_fed < r.extension_frames; ++i, ++r.run.extension_fed) {
            frames[2 * i] = r.extension[2 * r.run.extension_fed];
            frames[2 * i + 1] = r.extension[2 * r.run.extension_fed + 1];
        }
    }
    voc_resample_emit(r, frames, n);
    return run_done(r);
}

void set_level(VocResampler& r, const int16_t* frame, uint8_t channels) {
    r.level[0] = static_cast<float>(frame[0]) / VOC_RESAMPLE_FULL_SCALE;
    r.level[1] = static_cast<float>(channels == 2 ? frame[1] : frame[0]) / VOC_RESAMPLE_FULL_SCALE;
    r.have_level = true;
}

// Fills scratch with up to a chunk of input as float frames.
int32_t load_input(VocResampler& r, const int16_t* in, int32_t frames, uint8_t channels) {
    const int32_t n = std::min(frames, VOC_RESAMPLE_CHUNK_FRAMES);
    for (int32_t i = 0; i < n; ++i) {
        if (in != nullptr) {
            r.scratch[2 * i] = static_cast<float>(in[i * channels]) / VOC_RESAMPLE_FULL_SCALE;
            r.scratch[2 * i + 1] =
                static_cast<float>(in[i * channels + (channels == 2 ? 1 : 0)]) / VOC_RESAMPLE_FULL_SCALE;
        } else {
            r.scratch[2 * i] = r.level[0];
            r.scratch[2 * i + 1] = r.level[1];
        }
    }
    return n;
}

// Keeps the frames taken for the next run's lead-in.
void remember(VocResampler& r, const float* frames, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        r.history[2 * r.history_next] = frames[2 * i];
        r.history[2 * r.history_next + 1] = frames[2 * i + 1];
        r.history_next = (r.history_next + 1) % VOC_RESAMPLE_HISTORY_FRAMES;
    }
    r.history_frames = std::min(VOC_RESAMPLE_HISTORY_FRAMES, r.history_frames + count);
}

// Clean sound: one step of the input at `rate`. False when nothing moved.
bool clean_step(VocResampler& r, const int16_t* in, int32_t frames, uint8_t channels, VocRate rate,
                int32_t& consumed) {
    if (r.run.kind != VOC_RUN_NONE && !r.run.closed && !voc_rate_equal(rate, r.run.rate)) {
        run_close(r, true, in, frames, channels, rate);
    }
    if (r.run.closed) {
        if (run_drain(r)) {
            r.last_rate = r.run.rate;
            run_release(r);
        }
        return true;
    }
    if (r.run.kind == VOC_RUN_NONE) {
        // The sound starts from its own first level.
        if (!r.have_level && in != nullptr) set_level(r, in, channels);
        voc_clock_set_rate(r.clock, rate);
        run_open(r, rate, r.last_rate);
    }
    const int32_t loaded = load_input(r, in, frames, channels);
    int32_t taken = 0;
    const bool moved = run_take(r, r.scratch, loaded, taken);
    remember(r, r.scratch, taken);
    if (taken > 0 && in != nullptr) set_level(r, in + (taken - 1) * channels, channels);
    consumed += taken;
    return moved;
}

// Card model: moves the model's frames into the resampler, taking the next
// input frame when the held one is used up. False when nothing moved.
bool card_step(VocResampler& r, const int16_t* in, int32_t frames, uint8_t channels, VocRate rate,
               int32_t& consumed) {
    if (r.scratch_count == 0) {
        r.scratch_start = 0;
        r.scratch_count = voc_card_render(r.card, r.scratch, VOC_RESAMPLE_CHUNK_FRAMES);
        if (r.scratch_count == 0) {
            if (frames == 0) return false;
            if (in != nullptr) set_level(r, in, channels);
            voc_card_hold(r.card, r.level, rate);
            voc_clock_set_rate(r.clock, rate);
            voc_clock_advance(r.clock, 1);
            ++consumed;
            return true;
        }
    }
    int32_t taken = 0;
    const bool moved = run_take(r, r.scratch + 2 * r.scratch_start, r.scratch_count, taken);
    r.scratch_start += taken;
    r.scratch_count -= taken;
    return moved;
}

}  // namespace

void voc_resample_begin(VocResampler& r, uint32_t out_rate_hz, VocCardFilter card) {
    r.out_rate_hz = out_rate_hz;
    voc_clock_begin(r.clock, out_rate_hz);
    r.run = VocResampleRun{};
    r.have_level = false;
    r.level[0] = r.level[1] = 0;
    r.fade_frames = r.fade_used = 0;
    r.queue_start = r.queue_count = 0;
    r.written_total = 0;
    r.scratch_start = r.scratch_count = 0;
    r.history_frames = r.history_next = 0;
    r.extension_frames = 0;
    r.last_rate = VocRate{0, 0};
    r.card_on = card != VOC_CARD_NONE;
    if (r.card_on) {
        voc_card_begin(r.card, card, out_rate_hz);
        run_open(r, VocRate{voc_card_rate_hz(r.card), 1}, VocRate{0, 0});
        r.run.base = 0;
    }
}

void voc_resample_end(VocResampler& r) {
    run_release(r);
}

int32_t voc_resample(VocResampler& r, const int16_t* in, int32_t in_frames, uint8_t channels, VocRate rate,
                     int16_t* out, int32_t out_capacity, int32_t& consumed) {
    consumed = 0;
    int32_t written = 0;
    if (rate.num == 0 || rate.den == 0 || (channels != 1 && channels != 2)) return 0;
    for (;;) {
        written += voc_resample_hand_out(r, out + 2 * written, out_capacity - written);
        if (written == out_capacity) break;
        const int16_t* next = in != nullptr ? in + consumed * channels : nullptr;
        const int32_t left = in_frames - consumed;
        if (left == 0 && !r.run.closed &&
            (!card_mode(r) || (r.scratch_count == 0 && r.card.frames_left == 0)))
            break;
        const bool moved = card_mode(r) ? card_step(r, next, left, channels, rate, consumed)
                                        : clean_step(r, next, left, channels, rate, consumed);
        if (!moved && r.queue_count == 0) break;
    }
    return written;
}

int32_t voc_resample_pending(const VocResampler& r) {
    return static_cast<int32_t>(voc_clock_frames(r.clock) - r.written_total);
}

int32_t voc_resample_finish(VocResampler& r, int16_t* out, int32_t out_capacity) {
    int32_t written = 0;
    for (;;) {
        written += voc_resample_hand_out(r, out + 2 * written, out_capacity - written);
        if (written == out_capacity || r.run.kind == VOC_RUN_NONE) break;
        if (card_mode(r) && (r.scratch_count > 0 || r.card.frames_left > 0)) {
            int32_t unused = 0;
            card_step(r, nullptr, 0, 1, VocRate{1, 1}, unused);
            continue;
        }
        if (!r.run.closed) run_close(r, false, nullptr, 0, 1, r.run.rate);
        if (run_drain(r)) {
            run_release(r);
        }
    }
    return written;
}
