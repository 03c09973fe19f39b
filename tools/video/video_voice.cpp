// SPDX-License-Identifier: MIT
#include "tools/video/video_voice.h"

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
// Markers taken from the renderer in one call.
constexpr int32_t MARKER_ROOM = 16;
// The driver plays nothing from a file shorter than this.
constexpr int32_t SHORTEST_VOICE = 32;
// A decoded sound file goes to the resampler in pieces of at most this many
// frames, within the piece's 32-bit count.
constexpr int64_t SOUND_FILE_PIECE_FRAMES = int64_t{1} << 24;

// Reads at an explicit position, leaving the descriptor's own offset alone. A count below the one
// asked for means the file ended; -1 means the read failed.
int32_t descriptor_read_at(void* context, int64_t position, uint8_t* buffer, int32_t count) {
    const int descriptor = *static_cast<int*>(context);
    int32_t done = 0;
    while (done < count) {
        // pread may return less than asked before the end of the file, so the loop continues from
        // where it stopped.
        const ssize_t got =
            pread(descriptor, buffer + done, static_cast<size_t>(count - done), position + done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<int32_t>(got);
    }
    return done;
}

}  // namespace

VideoVoice::VideoVoice() : window_(new uint8_t[WINDOW_BYTES]), renderer_(new VocRenderer) {}

// The renderer reads through descriptor_, so it is finished before the descriptor is closed. The
// flags limit the clean-up to what open really began.
VideoVoice::~VideoVoice() {
    // Whatever the resampler still holds when the sound did not play out.
    if (rendering_) voc_render_finish(*renderer_);
    if (resampling_) voc_resample_end(resampler_);
    if (descriptor_ >= 0) close(descriptor_);
}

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
    // playing_ is still false here, so read returns 0 frames from the first call.
    if (got < SHORTEST_VOICE) return true;  // plays nothing, as the driver does
    // Any file that does not say it is a VOC file may be another sound file.
    if (std::memcmp(head, VOC_SIGNATURE, VOC_SIGNATURE_BYTES) != 0) {
        std::string why;
        if (!sound_file_read(path, &sound_file_, &why)) {
            error = path + ": not a Creative Voice File, and " + why;
            return false;
        }
        from_sound_file_ = true;
        // Known at once from the channel count, whereas for a VOC file it is learned while the
        // blocks are rendered.
        met_stereo_ = sound_file_.channels == 2;
        voc_resample_begin(resampler_, rate_hz);
        resampling_ = true;
        playing_ = true;
        return true;
    }
    VocHeader header{};
    if (!voc_check_header(head, got, header)) {
        error = path + ": not a Creative Voice File (header check failed)";
        return false;
    }
    // The renderer keeps reading through the address of descriptor_ and into window_, so both must
    // stay in place while it runs; the class cannot be copied.
    voc_render_begin(*renderer_, VocSource{descriptor_read_at, &descriptor_}, window_.get(), WINDOW_BYTES,
                     header.data_offset, VocRenderOptions{rate_hz, VOC_CARD_NONE, true, false, false});
    rendering_ = true;
    playing_ = true;
    return true;
}

// Takes the next piece of the sound file; false at its end.
bool VideoVoice::next_piece() {
    const int64_t left = sound_file_.frames() - sound_file_given_;
    if (left <= 0) return false;
    // Samples are interleaved, so a frame offset is multiplied by the channel count. The pointer
    // borrows from sound_file_, which must not change while a piece is in use.
    input_ = sound_file_.samples.data() + sound_file_given_ * sound_file_.channels;
    // A file of 20,000,000 frames goes out as 16,777,216 and then 3,222,784.
    input_frames_ = static_cast<int32_t>(std::min<int64_t>(left, SOUND_FILE_PIECE_FRAMES));
    input_channels_ = sound_file_.channels;
    input_rate_ = VocRate{sound_file_.rate_hz, 1};
    sound_file_given_ += input_frames_;
    return true;
}

int32_t VideoVoice::read(int16_t* out, int32_t capacity) {
    // A failure is remembered, so later calls report it again instead of resuming in the middle of
    // a block.
    if (failed_) return -1;
    return from_sound_file_ ? read_sound_file(out, capacity) : read_voc(out, capacity);
}

// frames_out_ counts from the start of the voice across calls, and its distance from start is what
// this call has written. Reaching stop_frame_ ends this call and leaves later ones with 0 frames.
int32_t VideoVoice::read_voc(int16_t* out, int32_t capacity) {
    const uint64_t start = frames_out_;
    while (playing_ && frames_out_ - start < static_cast<uint64_t>(capacity) && frames_out_ < stop_frame_) {
        // Room is the smaller of what is left in the buffer and what is left before the stop: with
        // 5,192 frames free and the stop 2,000 ahead, 2,000 are asked for.
        const auto room = static_cast<int32_t>(std::min<uint64_t>(
            static_cast<uint64_t>(capacity) - (frames_out_ - start), stop_frame_ - frames_out_));
        VocMarkerAt markers[MARKER_ROOM];
        const VocRenderStep step =
            voc_render_next(*renderer_, out + 2 * (frames_out_ - start), room, markers, MARKER_ROOM);
        met_stereo_ = renderer_->met_stereo;
        met_endless_ = renderer_->met_endless;
        if (step.state == VOC_RENDER_FAILED) {
            failed_ = true;
            return -1;
        }
        // The status word takes the marker's value where the output
        // reaches it; a 0 there ends the play.
        for (int32_t i = 0; i < step.markers; ++i) {
            // The first 0 marker sets the stop. Later ones find stop_frame_ no longer at its
            // starting value and are ignored.
            if (markers[i].value == 0 && stop_frame_ == ~uint64_t{0}) stop_frame_ = markers[i].frame;
        }
        // Frames rendered beyond the marker are not counted: at 1,000 frames out, a step of 500
        // with a 0 marker at 1,200 adds 200, and the loop ends.
        frames_out_ += std::min<uint64_t>(static_cast<uint64_t>(step.frames), stop_frame_ - frames_out_);
        if (step.state == VOC_RENDER_ENDED) playing_ = false;
    }
    return static_cast<int32_t>(frames_out_ - start);
}

// Each turn does one thing: resample the current piece, fetch the next one when it is used up, or,
// after the last, draw out the resampler's tail.
int32_t VideoVoice::read_sound_file(int16_t* out, int32_t capacity) {
    const uint64_t start = frames_out_;
    while (frames_out_ - start < static_cast<uint64_t>(capacity) && frames_out_ < stop_frame_) {
        int16_t* at = out + 2 * (frames_out_ - start);
        const auto room = static_cast<int32_t>(std::min<uint64_t>(
            static_cast<uint64_t>(capacity) - (frames_out_ - start), stop_frame_ - frames_out_));
        if (finishing_) {
            const int32_t got = voc_resample_finish(resampler_, at, room);
            frames_out_ += static_cast<uint64_t>(got);
            // Less than the room offered means the tail is empty. Setting the stop to the current
            // count makes later reads return 0.
            if (got < room) {
                finishing_ = false;
                playing_ = false;
                stop_frame_ = frames_out_;
            }
            continue;
        }
        if (input_frames_ == 0) {
            if (!playing_) break;
            if (!next_piece()) finishing_ = true;
            continue;
        }
        int32_t consumed = 0;
        const int32_t got =
            voc_resample(resampler_, input_, input_frames_, input_channels_, input_rate_, at, room, consumed);
        frames_out_ += static_cast<uint64_t>(got);
        // The resampler may stop inside a piece when the output is full, so the rest waits for the
        // next turn or call. The pointer moves by samples: 100 stereo frames are 200 of them.
        input_frames_ -= consumed;
        if (input_ != nullptr) input_ += consumed * input_channels_;
        // With neither input taken nor output made the loop would never end, so the piece is
        // dropped.
        if (got == 0 && consumed == 0) input_frames_ = 0;  // a rate that cannot play
    }
    return static_cast<int32_t>(frames_out_ - start);
}

// Runs the file through the same reader as the export and throws the sound away, so the count
// matches what read delivers. max_frames bounds the work when repeats make the sound very long.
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
    // Read after the loop because a VOC file sets these as its blocks are met. If max_frames cut
    // the play short, they cover the part played.
    measure.stereo = voice.met_stereo();
    measure.endless = voice.met_endless_repeat();
    return true;
}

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
    // The whole file is loaded just for VOC, whose length has to be worked out from its blocks;
    // the header was enough to tell the kinds apart.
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
