// SPDX-License-Identifier: MIT
#include "tools/media/voc_sound_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "tools/media/output_bounds.h"
#include "voc/voc_info.h"
#include "voc/voc_resample.h"
#include "voc/voc_stream.h"

namespace {

constexpr uint32_t WAV_HEADER_BYTES = 44;
// A WAV file's RIFF sizes are 32-bit; a FLAC file counts its frames in 36 bits.
constexpr uint64_t WAV_DATA_MAX = 0xFFFFFFFFull - WAV_HEADER_BYTES;
constexpr double FLAC_FRAMES_MAX = 0xFFFFFFFFFull;
constexpr int32_t SAMPLES = 8192;

struct SoundFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

// Collects output frames in the file's channel count and writes them out,
// up to `limit_frames`; a put that reaches the limit sets `full` and returns
// false like a failed one, so that the sound ends there.
struct SoundSink {
    SNDFILE* file;
    uint16_t channels;
    double limit_frames;
    double written_frames = 0;
    bool full = false;
    std::vector<int16_t> pending;

    // `frames` frames of `in_channels` samples; a null `samples` repeats `hold`.
    bool put(const int16_t* samples, int32_t frames, uint8_t in_channels, const int16_t* hold) {
        if (written_frames + frames >= limit_frames) {
            full = true;
            frames = static_cast<int32_t>(limit_frames - written_frames);
        }
        pending.clear();
        for (int32_t f = 0; f < frames; ++f) {
            const int16_t* frame = samples != nullptr ? samples + f * in_channels : hold;
            pending.push_back(frame[0]);
            const bool stereo_in = (samples != nullptr ? in_channels : 2) == 2;
            if (channels == 2) pending.push_back(stereo_in ? frame[1] : frame[0]);
        }
        written_frames += frames;
        return sf_writef_short(file, pending.data(), frames) == frames && !full;
    }
};

struct RateChoice {
    VocRate highest{0, 1};
    bool all_same = true;
    bool any_stereo = false;
    bool any_sound = false;
};

RateChoice choose_rate(const VocInfo& info) {
    RateChoice choice;
    for (const VocBlockInfo& b : info.blocks) {
        const bool sound = b.plays && b.block.type != VOC_BLOCK_SILENCE && b.frames > 0;
        if (!sound) continue;
        if (choice.any_sound && !voc_rate_equal(b.rate, choice.highest)) choice.all_same = false;
        if (!choice.any_sound || voc_rate_compare(b.rate, choice.highest) > 0) choice.highest = b.rate;
        choice.any_sound = true;
        choice.any_stereo = choice.any_stereo || b.channels == 2;
    }
    return choice;
}

bool write_at_own_rate(VocStream& stream, VocRate rate, SoundSink& sink) {
    std::vector<int16_t> samples(SAMPLES);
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

bool write_resampled(VocStream& stream, uint32_t rate_hz, SoundSink& sink) {
    return voc_stream_resampled(stream, rate_hz, [&sink](const int16_t* stereo, int32_t frames) {
        return sink.put(stereo, frames, 2, nullptr);
    });
}

// The host's reason for a failed write, such as a full disk, or the
// library's when the host gave none.
std::string write_problem(SNDFILE* file) {
    return errno != 0 ? std::strerror(errno) : sf_strerror(file);
}

}  // namespace

bool voc_stream_resampled(VocStream& stream, uint32_t rate_hz,
                          const std::function<bool(const int16_t* stereo, int32_t frames)>& put) {
    VocResampler resampler;
    voc_resample_begin(resampler, rate_hz);
    std::vector<int16_t> samples(SAMPLES), out(2 * SAMPLES);
    VocPiece piece;
    bool going = true;
    while (going) {
        const VocPieceKind kind = voc_stream_next(stream, samples.data(), SAMPLES, piece);
        if (kind == VOC_PIECE_END || kind == VOC_PIECE_FAILED) break;
        if (kind == VOC_PIECE_MARKER) continue;
        const int16_t* in = kind == VOC_PIECE_SOUND ? samples.data() : nullptr;
        for (int32_t left = piece.frames; left > 0 && going;) {
            int32_t consumed = 0;
            const int32_t written =
                voc_resample(resampler, in, left, piece.channels, piece.rate, out.data(), SAMPLES, consumed);
            going = put(out.data(), written);
            if (consumed == 0 && written == 0) break;
            left -= consumed;
            if (in != nullptr) in += consumed * piece.channels;
        }
    }
    if (!going) {
        voc_resample_end(resampler);
        return false;
    }
    int32_t written = 0;
    do {
        written = voc_resample_finish(resampler, out.data(), SAMPLES);
        if (!put(out.data(), written)) return false;
    } while (written == SAMPLES);
    return true;
}

VocSoundFormat voc_sound_format(const VocInfo& info) {
    const RateChoice choice = choose_rate(info);
    VocSoundFormat format{};
    format.channels = choice.any_stereo ? 2 : 1;
    format.resampled = !choice.all_same;
    const double hz = choice.any_sound ? voc_rate_hz(choice.highest) : 8000.0;
    format.rate_hz = static_cast<uint32_t>(std::clamp(std::lround(hz), 1l, 0x7FFFFFFFl));
    return format;
}

double voc_sound_bytes(const VocSoundFormat& format, double seconds) {
    return WAV_HEADER_BYTES + std::floor(seconds * format.rate_hz) * 2.0 * format.channels;
}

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
    errno = 0;
    // The descriptor stays open: it belongs to the caller.
    std::unique_ptr<SNDFILE, SoundFileCloser> file(sf_open_fd(fd, SFM_WRITE, &layout, 0));
    if (!file) {
        error = write_problem(nullptr);
        return false;
    }

    VocMemory memory{voc.data(), static_cast<int64_t>(voc.size())};
    std::vector<uint8_t> window(1 << 16);
    VocStream stream;
    voc_stream_begin(stream, voc_memory_source(memory), window.data(), static_cast<int32_t>(window.size()),
                     info.header.data_offset, true);
    SoundSink sink{file.get(), format.channels, std::floor(max_seconds * format.rate_hz), 0, false, {}};
    const bool whole =
        format.resampled
            ? write_resampled(stream, format.rate_hz, sink)
            : write_at_own_rate(stream, choice.any_sound ? choice.highest : VocRate{8000, 1}, sink);
    if (!whole && !sink.full) {
        error = write_problem(file.get());
        return false;
    }
    // Closing writes the header's sizes and the last of the data.
    if (sf_close(file.release()) != 0) {
        error = write_problem(nullptr);
        return false;
    }
    return true;
}
