// SPDX-License-Identifier: MIT
#include "tools/media/voc_sound_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "tools/outputs/output_bounds.h"
#include "voc/voc_info.h"
#include "voc/voc_render.h"
#include "voc/voc_stream.h"

namespace {

constexpr uint32_t WAV_HEADER_BYTES = 44;
// A WAV file's RIFF sizes are 32-bit; a FLAC file counts its frames in 36 bits.
constexpr uint64_t WAV_DATA_MAX = 0xFFFFFFFFull - WAV_HEADER_BYTES;
constexpr double FLAC_FRAMES_MAX = 0xFFFFFFFFFull;
constexpr int32_t SAMPLES = 8192;
constexpr int32_t WINDOW_BYTES = 1 << 16;

// Closes the file on early returns and drops the result; the successful path in
// voc_write_sound_file closes by hand because it needs that result.
struct SoundFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

// Collects output frames in the file's channel count and writes them out,
// up to `limit_frames`; a put that reaches the limit sets `full` and returns
// false like a failed one, so that the sound ends there.
struct SoundSink {
    SNDFILE* file;
    uint16_t channels;
    // Infinite when no maximum was given; the comparison in put() is then never true and the sound
    // runs to its own end.
    double limit_frames;
    double written_frames = 0;
    bool full = false;
    std::vector<int16_t> pending;

    // `frames` frames of `in_channels` samples; a null `samples` repeats `hold`.
    bool put(const int16_t* samples, int32_t frames, uint8_t in_channels, const int16_t* hold) {
        // Reaching the limit exactly also counts as full. With a limit of 10000 and 8192 frames
        // written, a further 8192 are cut to 1808.
        if (written_frames + frames >= limit_frames) {
            full = true;
            frames = static_cast<int32_t>(limit_frames - written_frames);
        }
        pending.clear();
        for (int32_t f = 0; f < frames; ++f) {
            const int16_t* frame = samples != nullptr ? samples + f * in_channels : hold;
            pending.push_back(frame[0]);
            // Mono input is doubled for a stereo file. For a mono file only the first sample of
            // each frame is kept, which is how the renderer's two-channel output becomes mono
            // again. `hold` always has two samples.
            const bool stereo_in = (samples != nullptr ? in_channels : 2) == 2;
            if (channels == 2) pending.push_back(stereo_in ? frame[1] : frame[0]);
        }
        written_frames += frames;
        // False covers both a short write and a full sink, so the caller must look at `full` to
        // tell an intended end from a failure.
        return sf_writef_short(file, pending.data(), frames) == frames && !full;
    }
};

struct RateChoice {
    VocRate highest{0, 1};
    bool all_same = true;
    bool any_stereo = false;
    bool any_sound = false;
};

// Looks only at blocks that play and have sound. Silence is left out because its length can be
// expressed at any rate, so it should force neither a higher rate nor resampling. Blocks at 11025
// and 22050 Hz give a highest of 22050 and all_same false.
RateChoice choose_rate(const VocInfo& info) {
    RateChoice choice;
    for (const VocBlockInfo& b : info.blocks) {
        const bool sound = b.plays && b.block.type != VOC_BLOCK_SILENCE && b.frames > 0;
        if (!sound) continue;
        // Must come before `highest` is updated; afterwards a new highest rate would be compared
        // with itself and the difference missed.
        if (choice.any_sound && !voc_rate_equal(b.rate, choice.highest)) choice.all_same = false;
        if (!choice.any_sound || voc_rate_compare(b.rate, choice.highest) > 0) choice.highest = b.rate;
        choice.any_sound = true;
        choice.any_stereo = choice.any_stereo || b.channels == 2;
    }
    return choice;
}

// Used when all sounding blocks share one rate: decoded samples go out unchanged and only silence
// is recounted. Returns false only when the sink does; a stream that ends or fails keeps what was
// written so far.
bool write_at_own_rate(VocMemory& memory, int64_t first_block, VocRate rate, SoundSink& sink) {
    std::vector<uint8_t> window(WINDOW_BYTES);
    VocStream stream;
    voc_stream_begin(stream, voc_memory_source(memory), window.data(), WINDOW_BYTES, first_block, true);
    std::vector<int16_t> samples(SAMPLES);
    // The last frame of sound, which a following silence repeats so that the level does not jump.
    // It starts at 0 for a silence that comes before any sound.
    int16_t last[2] = {0, 0};
    VocPiece piece;
    for (;;) {
        switch (voc_stream_next(stream, samples.data(), SAMPLES, piece)) {
            case VOC_PIECE_SOUND: {
                if (!sink.put(samples.data(), piece.frames, piece.channels, nullptr)) return false;
                const int16_t* end = samples.data() + (piece.frames - 1) * piece.channels;
                last[0] = end[0];
                last[1] = piece.channels == 2 ? end[1] : end[0];
                break;
            }
            case VOC_PIECE_SILENCE: {
                // Silence at its own rate, in frames of the sound's rate.
                auto frames = static_cast<int64_t>(
                    std::round(piece.frames * voc_rate_hz(rate) / voc_rate_hz(piece.rate)));
                // The count can exceed one put, so it goes out in parts. 8000 frames of silence at
                // 4000 Hz last 2 seconds, which at 11025 Hz is 22050 frames, written as 8192, 8192
                // and 5666.
                for (; frames > 0; frames -= SAMPLES) {
                    if (!sink.put(nullptr, static_cast<int32_t>(std::min<int64_t>(frames, SAMPLES)), 2, last))
                        return false;
                }
                break;
            }
            case VOC_PIECE_MARKER:
                break;
            case VOC_PIECE_END:
            case VOC_PIECE_FAILED:
                return true;
        }
    }
}

// Used when sounding blocks differ in rate: the renderer brings everything to `rate_hz` in stereo,
// and the sink reduces it to the file's channels.
bool write_resampled(VocMemory& memory, uint32_t rate_hz, SoundSink& sink) {
    std::vector<uint8_t> window(WINDOW_BYTES);
    auto renderer = std::make_unique<VocRenderer>();
    voc_render_begin_memory(*renderer, memory, window.data(), WINDOW_BYTES,
                            VocRenderOptions{rate_hz, VOC_CARD_NONE, true, false, false});
    std::vector<int16_t> out(2 * SAMPLES);
    bool going = true;
    for (VocRenderState state = VOC_RENDER_PLAYING; going && state == VOC_RENDER_PLAYING;) {
        const VocRenderStep step = voc_render_next(*renderer, out.data(), SAMPLES, nullptr, 0);
        // The frames are written before the state is looked at, because the step that ends the
        // play may still carry some. Both ways out of the loop reach voc_render_finish.
        going = sink.put(out.data(), step.frames, 2, nullptr);
        state = step.state;
    }
    voc_render_finish(*renderer);
    return going;
}

// The host's reason for a failed write, such as a full disk, or the
// library's when the host gave none.
std::string write_problem(SNDFILE* file) {
    return errno != 0 ? std::strerror(errno) : sf_strerror(file);
}

}  // namespace

VocSoundFormat voc_sound_format(const VocInfo& info) {
    const RateChoice choice = choose_rate(info);
    VocSoundFormat format{};
    format.channels = choice.any_stereo ? 2 : 1;
    format.resampled = !choice.all_same;
    // A voice without any sounding block still needs a valid format: it becomes 8000 Hz mono, the
    // same rate voc_write_sound_file then passes on for its silence.
    const double hz = choice.any_sound ? voc_rate_hz(choice.highest) : 8000.0;
    // Keeps the rounded rate at 1 or more and within the signed 32-bit range, as it is later cast
    // to the int in SF_INFO.
    format.rate_hz = static_cast<uint32_t>(std::clamp(std::lround(hz), 1l, 0x7FFFFFFFl));
    return format;
}

// Two bytes a sample plus the WAV header: 2.5 seconds at 11025 Hz mono are 27562 whole frames, so
// 55124 bytes of data and 55168 in all. Being a double, the result can exceed 32 bits and still be
// compared with the limit.
double voc_sound_bytes(const VocSoundFormat& format, double seconds) {
    return WAV_HEADER_BYTES + std::floor(seconds * format.rate_hz) * 2.0 * format.channels;
}

// Every check on length and format comes before the library opens `fd`, so a sound refused there
// leaves the descriptor unwritten. `format` is already filled in when one of those checks fails.
bool voc_write_sound_file(std::span<const uint8_t> voc, int fd, SoundFileKind kind, double max_seconds,
                          VocSoundFormat& format, std::string& error) {
    VocInfo info;
    if (!voc_read_info(voc.data(), static_cast<int64_t>(voc.size()), info)) {
        error = "not a Creative Voice File (header check failed)";
        return false;
    }
    const RateChoice choice = choose_rate(info);
    format = voc_sound_format(info);

    const double seconds = std::min(voc_info_played_seconds(info), max_seconds);
    if (kind == SoundFileKind::WAV &&
        voc_sound_bytes(format, seconds) - WAV_HEADER_BYTES > static_cast<double>(WAV_DATA_MAX)) {
        error = "the sound is too long for a WAV file";
        return false;
    }
    if (kind == SoundFileKind::FLAC && std::floor(seconds * format.rate_hz) > FLAC_FRAMES_MAX) {
        error = "the sound is too long for a FLAC file";
        return false;
    }
    // Applies only when the caller set no maximum; a finite max_seconds is taken as the wish for
    // that length, however long.
    if (!std::isfinite(max_seconds) && seconds > OUTPUT_UNBOUNDED_SECONDS_MAX) {
        error = output_too_long_text("the sound", seconds, "flitool voc", "--max-seconds S");
        return false;
    }
    SF_INFO layout{};
    layout.samplerate = static_cast<int>(format.rate_hz);
    layout.channels = format.channels;
    layout.format = (kind == SoundFileKind::WAV ? SF_FORMAT_WAV : SF_FORMAT_FLAC) | SF_FORMAT_PCM_16;
    if (!sf_format_check(&layout)) {
        error = "a " + std::string(kind == SoundFileKind::WAV ? "WAV" : "FLAC") + " file cannot hold " +
                std::to_string(format.rate_hz) + " Hz sound";
        return false;
    }
    // write_problem prefers errno, so a value left by an earlier call must not pass for the reason
    // of a failure here.
    errno = 0;
    // The descriptor stays open: it belongs to the caller.
    std::unique_ptr<SNDFILE, SoundFileCloser> file(sf_open_fd(fd, SFM_WRITE, &layout, 0));
    if (!file) {
        error = write_problem(nullptr);
        return false;
    }

    VocMemory memory{voc.data(), static_cast<int64_t>(voc.size())};
    SoundSink sink{file.get(), format.channels, std::floor(max_seconds * format.rate_hz), 0, false, {}};
    const bool whole = format.resampled
                           ? write_resampled(memory, format.rate_hz, sink)
                           : write_at_own_rate(memory, info.header.data_offset,
                                               choice.any_sound ? choice.highest : VocRate{8000, 1}, sink);
    // A sink that stopped because it was full is a success: the sound was cut at max_seconds as
    // asked.
    if (!whole && !sink.full) {
        error = write_problem(file.get());
        return false;
    }
    // Closing writes the header's sizes and the last of the data.
    if (sf_close(file.release()) != 0) {
        // The handle was released before closing, so that the closer does not close it a second
        // time, and can no longer be asked for its error.
        error = write_problem(nullptr);
        return false;
    }
    return true;
}
