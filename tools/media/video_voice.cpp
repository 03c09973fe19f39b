// SPDX-License-Identifier: MIT
#include "tools/media/video_voice.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>

#include "tools/media/input_bytes.h"
#include "voc/voc_format.h"
#include "voc/voc_info.h"

namespace {

// The driver's disk buffer: 16 units of 4 KB.
constexpr int32_t WINDOW_BYTES = 16 * 4096;
constexpr int32_t DECODE_SAMPLES = 4096;
// The driver plays nothing from a file shorter than this.
constexpr int32_t SHORTEST_VOICE = 32;
// A decoded sound file goes to the resampler in pieces of at most this many
// frames, within the piece's 32-bit count.
constexpr int64_t SOUND_FILE_PIECE_FRAMES = int64_t{1} << 24;

// Reads at an explicit position, so calls do not depend on the descriptor's file offset. The
// result is less than `count` only where the file ends, and -1 on an error, even if some bytes had
// already arrived.
int32_t descriptor_read_at(void* context, int64_t position, uint8_t* buffer, int32_t count) {
    const int descriptor = *static_cast<int*>(context);
    int32_t done = 0;
    while (done < count) {
        const ssize_t got =
            pread(descriptor, buffer + done, static_cast<size_t>(count - done), position + done);
        // A signal can interrupt the read before any byte arrives; the same range is simply asked
        // for again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<int32_t>(got);
    }
    return done;
}

}  // namespace

VideoVoice::VideoVoice() : window_(new uint8_t[WINDOW_BYTES]), samples_(new int16_t[DECODE_SAMPLES]) {}

VideoVoice::~VideoVoice() {
    // Whatever the resampler still holds when the sound did not play out.
    if (resampling_) voc_resample_end(resampler_);
    if (descriptor_ >= 0) close(descriptor_);
}

// Sorts the file into one of three cases by its first 32 bytes: too short, which opens but leaves
// playing_ false so that read() gives 0 frames; no VOC signature, which is decoded as another
// sound file; or a VOC stream. On failure the descriptor stays with the object and the destructor
// closes it.
bool VideoVoice::open(const std::string& path, uint32_t rate_hz, std::string& error) {
    descriptor_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor_ < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    uint8_t head[SHORTEST_VOICE];
    const int32_t got = descriptor_read_at(&descriptor_, 0, head, SHORTEST_VOICE);
    if (got < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    voc_resample_begin(resampler_, rate_hz);
    resampling_ = true;
    if (got < SHORTEST_VOICE) return true;  // plays nothing, as the driver does
    // Any file that does not say it is a VOC file may be another sound file.
    if (std::memcmp(head, VOC_SIGNATURE, VOC_SIGNATURE_BYTES) != 0) {
        std::string why;
        if (!sound_file_read(path, &sound_file_, &why)) {
            error = path + ": not a Creative Voice File, and " + why;
            return false;
        }
        from_sound_file_ = true;
        // The channel count holds for the whole file, so stereo is known here; for a VOC file
        // next_piece() finds it out piece by piece.
        met_stereo_ = sound_file_.channels == 2;
        playing_ = true;
        return true;
    }
    VocHeader header{};
    if (!voc_check_header(head, got, header)) {
        error = path + ": not a Creative Voice File (header check failed)";
        return false;
    }
    // The stream's source points at the member descriptor_ and its window at window_, so this
    // object must stay in place and alive while the stream is read.
    voc_stream_begin(stream_, VocSource{descriptor_read_at, &descriptor_}, window_.get(), WINDOW_BYTES,
                     header.data_offset, true);
    playing_ = true;
    return true;
}

// Takes the next piece of sound or silence; false at the end of the sound or
// when the file fails.
bool VideoVoice::next_piece() {
    if (from_sound_file_) {
        // Counted in frames, while the sample index below is that count times the channels. With
        // 20,000,000 frames left, the first piece has 16,777,216 and the next 3,222,784.
        const int64_t left = sound_file_.frames() - sound_file_given_;
        if (left <= 0) return false;
        input_ = sound_file_.samples.data() + sound_file_given_ * sound_file_.channels;
        input_frames_ = static_cast<int32_t>(std::min<int64_t>(left, SOUND_FILE_PIECE_FRAMES));
        input_channels_ = sound_file_.channels;
        input_rate_ = VocRate{sound_file_.rate_hz, 1};
        sound_file_given_ += input_frames_;
        return true;
    }
    for (;;) {
        VocPiece piece{};
        const VocPieceKind kind = voc_stream_next(stream_, samples_.get(), DECODE_SAMPLES, piece);
        // Looked at after every piece, whatever its kind, because a repeat is visible here only
        // while it is among the stream's first repeat_depth entries. Once seen, an endless one
        // stays noted.
        for (int i = 0; i < stream_.repeat_depth; ++i)
            met_endless_ = met_endless_ || stream_.repeats[i].endless;
        switch (kind) {
            case VOC_PIECE_SOUND:
            case VOC_PIECE_SILENCE:
                // A null input_ stands for silence. It is given one channel, so silence alone does
                // not make the voice count as stereo.
                input_ = kind == VOC_PIECE_SOUND ? samples_.get() : nullptr;
                input_frames_ = piece.frames;
                input_channels_ = kind == VOC_PIECE_SOUND ? piece.channels : 1;
                met_stereo_ = met_stereo_ || input_channels_ == 2;
                input_rate_ = piece.rate;
                return true;
            case VOC_PIECE_MARKER:
                // The status word takes the marker's value where the output
                // reaches it; a 0 there ends the play.
                if (piece.marker == 0 && stop_frame_ == ~uint64_t{0}) {
                    // Only the first 0 marker sets the stop, as the all-ones value means none is
                    // set. Earlier input may still be held in the resampler, so its pending frames
                    // are added: with 1000 frames written and 12 pending, the play ends at frame
                    // 1012.
                    stop_frame_ = frames_out_ + static_cast<uint64_t>(voc_resample_pending(resampler_));
                }
                break;
            case VOC_PIECE_FAILED:
                failed_ = true;
                return false;
            case VOC_PIECE_END:
                return false;
        }
    }
}

// Writes up to `capacity` stereo frames, so `out` needs room for twice as many samples. Each turn
// either drains the resampler, fetches a piece or resamples the current one. For a capacity above
// 0, a result of 0 means the sound is over; a failure gives -1, even when this call had already
// written frames, and so does every later call.
int32_t VideoVoice::read(int16_t* out, int32_t capacity) {
    if (failed_) return -1;
    const uint64_t start = frames_out_;
    // frames_out_ moves with every frame written, so that a marker met on the
    // way is placed after them.
    while (frames_out_ - start < static_cast<uint64_t>(capacity) && frames_out_ < stop_frame_) {
        int16_t* at = out + 2 * (frames_out_ - start);
        // Bounded by the stop as well as by the buffer, and worked out anew each turn because
        // next_piece() may just have set the stop: with 8192 free and the stop 500 frames away,
        // room is 500.
        const auto room = static_cast<int32_t>(std::min<uint64_t>(
            static_cast<uint64_t>(capacity) - (frames_out_ - start), stop_frame_ - frames_out_));
        if (finishing_) {
            const int32_t got = voc_resample_finish(resampler_, at, room);
            frames_out_ += static_cast<uint64_t>(got);
            // Fewer frames than asked for means the resampler is empty. Setting the stop to the
            // current frame ends this loop and makes later calls return 0. A full `room` may leave
            // more behind, so finishing goes on.
            if (got < room) {
                finishing_ = false;
                playing_ = false;
                stop_frame_ = frames_out_;
            }
            continue;
        }
        if (input_frames_ == 0) {
            // Reached when open() accepted a file too short to play: there is no piece to fetch
            // and nothing to drain.
            if (!playing_) break;
            if (!next_piece()) {
                if (failed_) return -1;
                // The end of the input is not the end of the output: what the resampler still
                // holds is drained in the following turns.
                finishing_ = true;
            }
            continue;
        }
        int32_t consumed = 0;
        const int32_t got =
            voc_resample(resampler_, input_, input_frames_, input_channels_, input_rate_, at, room, consumed);
        frames_out_ += static_cast<uint64_t>(got);
        // Input frames used and output frames written are separate counts, since the two rates
        // differ; what is left of the piece waits for the next turn or the next call.
        input_frames_ -= consumed;
        if (input_ != nullptr) input_ += consumed * input_channels_;
        // With neither input used nor output written, the loop would never end, so the rest of the
        // piece is dropped and the next one fetched.
        if (got == 0 && consumed == 0) input_frames_ = 0;  // a rate that cannot play
    }
    return static_cast<int32_t>(frames_out_ - start);
}

// Measures by decoding everything through read(), with `max_frames` as the bound that ends a voice
// with an endless repeat. Stereo and endless tell only what was met up to that point.
bool video_voice_measure(const std::string& path, uint32_t rate_hz, int64_t max_frames,
                         VideoVoiceMeasure& measure, std::string& error) {
    VideoVoice voice;
    if (!voice.open(path, rate_hz, error)) return false;
    constexpr int32_t CHUNK = 8192;
    std::unique_ptr<int16_t[]> buffer(new int16_t[2 * CHUNK]);
    measure = VideoVoiceMeasure{0, false, false};
    while (measure.frames < max_frames) {
        const int32_t got = voice.read(
            buffer.get(), static_cast<int32_t>(std::min<int64_t>(CHUNK, max_frames - measure.frames)));
        if (got < 0) {
            error = path + ": read failed";
            return false;
        }
        if (got == 0) break;
        measure.frames += got;
    }
    measure.stereo = voice.met_stereo();
    measure.endless = voice.met_endless_repeat();
    return true;
}

// Works out the length without decoding a VOC file's samples: the head alone decides the kind,
// another sound file is left to sound_file_seconds, and only a VOC file is loaded whole for
// voc_read_info.
bool video_voice_longest_seconds(const std::string& path, double& seconds, std::string& error) {
    InputBytes input;
    if (!input.open(path, VOC_HEADER_BYTES, &error)) {
        error = path + ": " + error;
        return false;
    }
    const std::span<const uint8_t> head = input.head();
    // Told apart as VideoVoice::open tells them apart.
    if (head.size() < static_cast<size_t>(VOC_SIGNATURE_BYTES) ||
        std::memcmp(head.data(), VOC_SIGNATURE, VOC_SIGNATURE_BYTES) != 0) {
        std::string why;
        if (!sound_file_seconds(path, &seconds, &why)) {
            error = path + ": not a Creative Voice File, and " + why;
            return false;
        }
        return true;
    }
    if (!input.load(&error)) {
        error = path + ": " + error;
        return false;
    }
    VocInfo info;
    const std::span<const uint8_t> bytes = input.bytes();
    if (!voc_read_info(bytes.data(), static_cast<int64_t>(bytes.size()), info)) {
        error = path + ": not a Creative Voice File (header check failed)";
        return false;
    }
    seconds = voc_info_played_seconds(info);
    return true;
}
