/*
 * Writes a VOC file held in memory as a 16-bit PCM WAV file with plain stdio. The block list
 * settles the rate and channels, a header with zero sizes goes out first, and the decoded stream
 * follows through a sink that lays out the bytes and counts them. The pieces go straight to the
 * sink when the sound blocks share a rate, or through the resampler when they differ. At the end
 * the file is rewound and the header written again with the counted size, so the file must be
 * seekable and positioned at its start on entry.
 */
#include "tools/media/voc_wav.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "voc/voc_info.h"
#include "voc/voc_resample.h"
#include "voc/voc_stream.h"

namespace {

constexpr uint32_t WAV_HEADER_BYTES = 44;
// The RIFF sizes are 32-bit.
constexpr uint64_t WAV_DATA_MAX = 0xFFFFFFFFull - WAV_HEADER_BYTES;
// How many frames are handled per round; the resampler's output buffer is twice this long because
// its frames are stereo.
constexpr int32_t SAMPLES = 8192;

// Low byte first, as WAV requires on any host: 0x1234 is stored as 34 12. Bits above the low 16
// are dropped.
void put_u16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void put_u32(std::vector<uint8_t>& out, uint32_t value) {
    put_u16(out, value & 0xFFFF);
    put_u16(out, value >> 16);
}

// Gives 44 bytes whatever the values, which is what lets the second header overwrite the first
// exactly. `data_bytes` must not exceed WAV_DATA_MAX, or the sum for the RIFF size could wrap.
std::vector<uint8_t> wav_header(const VocWavFormat& format, uint32_t data_bytes) {
    std::vector<uint8_t> h;
    const uint32_t frame_bytes = 2u * format.channels;
    for (char c : std::string("RIFF")) h.push_back(static_cast<uint8_t>(c));
    // The RIFF size leaves out its own 8 leading bytes: 44 - 8 = 36, plus the sound.
    put_u32(h, 36 + data_bytes);
    for (char c : std::string("WAVEfmt ")) h.push_back(static_cast<uint8_t>(c));
    put_u32(h, 16);
    put_u16(h, 1);  // PCM
    put_u16(h, format.channels);
    put_u32(h, format.rate_hz);
    put_u32(h, format.rate_hz * frame_bytes);
    put_u16(h, frame_bytes);
    put_u16(h, 16);
    for (char c : std::string("data")) h.push_back(static_cast<uint8_t>(c));
    put_u32(h, data_bytes);
    return h;
}

// Collects output frames in the WAV's channel count and writes them out, up
// to `limit_bytes` of sound; a put that reaches the limit sets `full` and
// returns false like a failed one, so that the sound ends there.
struct WavSink {
    std::FILE* file;
    uint16_t channels;
    // Holds a whole number of frames, except when it stands for "more than a WAV can hold";
    // cutting at it therefore never splits a frame in a file that is kept.
    uint64_t limit_bytes;
    uint64_t data_bytes = 0;
    bool full = false;
    std::vector<uint8_t> pending;

    // `frames` frames of `in_channels` samples; a null `samples` repeats `hold`.
    bool put(const int16_t* samples, int32_t frames, uint8_t in_channels, const int16_t* hold) {
        for (int32_t f = 0; f < frames; ++f) {
            const int16_t* frame = samples != nullptr ? samples + f * in_channels : hold;
            const int16_t left = frame[0];
            // Held silence counts as stereo because `hold` points to a left and right pair. Mono
            // input is doubled, and the right sample is dropped below when the file is mono.
            const int16_t right = (samples != nullptr ? in_channels : 2) == 2 ? frame[1] : frame[0];
            put_u16(pending, static_cast<uint16_t>(left));
            if (channels == 2) put_u16(pending, static_cast<uint16_t>(right));
        }
        // With a limit of 4000 bytes and 3000 written, a put of 2000 is cut to 1000 and sets
        // `full`. The subtraction cannot go below zero as long as callers stop at the first false.
        if (data_bytes + pending.size() >= limit_bytes) {
            full = true;
            pending.resize(limit_bytes - data_bytes);
        }
        data_bytes += pending.size();
        const bool wrote = std::fwrite(pending.data(), 1, pending.size(), file) == pending.size();
        pending.clear();
        // False has three causes: too much data for the 32-bit sizes, a short write, or the limit.
        // The caller tells them apart by `data_bytes` and `full`.
        return data_bytes <= WAV_DATA_MAX && wrote && !full;
    }
};

struct RateChoice {
    VocRate highest{0, 1};
    bool all_same = true;
    bool any_stereo = false;
    bool any_sound = false;
};

// Looks only at blocks that play and hold sound. The first one sets `highest` without a
// comparison, since the initial rate of 0 is just a placeholder; a later one that differs makes
// the whole sound resampled.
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

bool write_at_own_rate(VocStream& stream, VocRate rate, WavSink& sink) {
    std::vector<int16_t> samples(SAMPLES);
    // Carried from piece to piece, so a silence holds the level where the last sound stopped;
    // silence at the very start is zero.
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
                // A silence of 1000 frames at 10000 Hz within 22050 Hz sound becomes 2205 frames,
                // written here in slices of at most SAMPLES.
                for (; frames > 0; frames -= SAMPLES) {
                    if (!sink.put(nullptr, static_cast<int32_t>(std::min<int64_t>(frames, SAMPLES)), 2, last))
                        return false;
                }
                break;
            }
            case VOC_PIECE_MARKER:
                break;
            case VOC_PIECE_END:
            // A failed stream is not an error here: the sound up to that point still gets its
            // finished header.
            case VOC_PIECE_FAILED:
                return true;
        }
    }
}

bool write_resampled(VocStream& stream, uint32_t rate_hz, WavSink& sink) {
    VocResampler resampler;
    voc_resample_begin(resampler, rate_hz);
    std::vector<int16_t> samples(SAMPLES), out(2 * SAMPLES);
    VocPiece piece;
    for (;;) {
        const VocPieceKind kind = voc_stream_next(stream, samples.data(), SAMPLES, piece);
        if (kind == VOC_PIECE_END || kind == VOC_PIECE_FAILED) break;
        if (kind == VOC_PIECE_MARKER) continue;
        const int16_t* in = kind == VOC_PIECE_SOUND ? samples.data() : nullptr;
        for (int32_t left = piece.frames; left > 0;) {
            int32_t consumed = 0;
            const int32_t written =
                voc_resample(resampler, in, left, piece.channels, piece.rate, out.data(), SAMPLES, consumed);
            if (!sink.put(out.data(), written, 2, nullptr)) return false;
            // Leaves the piece when a call neither takes input nor gives output, as repeating it
            // would loop forever.
            if (consumed == 0 && written == 0) break;
            left -= consumed;
            // `consumed` counts frames, so a stereo piece advances two samples for each.
            if (in != nullptr) in += consumed * piece.channels;
        }
    }
    int32_t written = 0;
    do {
        // The resampler still holds output after the last piece; a round that fills the buffer is
        // followed by another, and a short one is the last.
        written = voc_resample_finish(resampler, out.data(), SAMPLES);
        if (!sink.put(out.data(), written, 2, nullptr)) return false;
    } while (written == SAMPLES);
    return true;
}

// The host's reason for a failed write, such as a full disk.
std::string write_problem() {
    return errno != 0 ? std::strerror(errno) : "write failed";
}

bool put_bytes(std::FILE* file, const std::vector<uint8_t>& bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

}  // namespace

VocWavFormat voc_wav_format(const VocInfo& info) {
    const RateChoice choice = choose_rate(info);
    VocWavFormat format{};
    format.channels = choice.any_stereo ? 2 : 1;
    format.resampled = !choice.all_same;
    // A file with only silence, or nothing that plays, has no sound rate to take, so 8000 Hz
    // stands in.
    const double hz = choice.any_sound ? voc_rate_hz(choice.highest) : 8000.0;
    format.rate_hz = static_cast<uint32_t>(std::clamp(std::lround(hz), 1l, 0x7FFFFFFFl));
    return format;
}

double voc_wav_bytes(const VocWavFormat& format, double seconds) {
    return WAV_HEADER_BYTES + std::floor(seconds * format.rate_hz) * 2.0 * format.channels;
}

bool voc_write_wav(std::span<const uint8_t> voc, std::FILE* file, double max_seconds, VocWavFormat& format,
                   std::string& error) {
    VocInfo info;
    if (!voc_read_info(voc.data(), static_cast<int64_t>(voc.size()), info)) {
        error = "not a Creative Voice File (header check failed)";
        return false;
    }
    const RateChoice choice = choose_rate(info);
    format = voc_wav_format(info);

    const uint32_t frame_bytes = 2u * format.channels;
    const double seconds = std::min(voc_info_played_seconds(info), max_seconds);
    // An early refusal based on the block list, before any byte is written. The sink checks again
    // with the bytes really produced.
    if (seconds * format.rate_hz * frame_bytes > static_cast<double>(WAV_DATA_MAX)) {
        error = "the sound is too long for a WAV file";
        return false;
    }
    errno = 0;
    // Reserves the header's place; the sizes are known only after the sound is out.
    if (!put_bytes(file, wav_header(format, 0))) {
        error = write_problem();
        return false;
    }

    VocMemory memory{voc.data(), static_cast<int64_t>(voc.size())};
    std::vector<uint8_t> window(1 << 16);
    VocStream stream;
    voc_stream_begin(stream, voc_memory_source(memory), window.data(), static_cast<int32_t>(window.size()),
                     info.header.data_offset, true);
    // Whole frames up to the limit; a limit beyond the WAV's room ends the sound as too long.
    const double limit_frames = std::floor(max_seconds * format.rate_hz);
    const uint64_t limit_bytes = limit_frames * frame_bytes > static_cast<double>(WAV_DATA_MAX)
                                     ? WAV_DATA_MAX + frame_bytes
                                     : static_cast<uint64_t>(limit_frames) * frame_bytes;
    WavSink sink{file, format.channels, limit_bytes, 0, false, {}};
    const bool whole =
        format.resampled
            ? write_resampled(stream, format.rate_hz, sink)
            : write_at_own_rate(stream, choice.any_sound ? choice.highest : VocRate{8000, 1}, sink);
    // A sink that is full within the WAV's room ended at `max_seconds`, which is success.
    if (!whole && !(sink.full && sink.data_bytes <= WAV_DATA_MAX)) {
        error = sink.data_bytes > WAV_DATA_MAX ? "the sound is too long for a WAV file" : write_problem();
        return false;
    }
    // The flush pushes buffered bytes to the host, so that a full disk is reported here and not
    // lost at the caller's close. The file stays open.
    if (std::fseek(file, 0, SEEK_SET) != 0 ||
        !put_bytes(file, wav_header(format, static_cast<uint32_t>(sink.data_bytes))) ||
        std::fflush(file) != 0) {
        error = write_problem();
        return false;
    }
    return true;
}
