// SPDX-License-Identifier: MIT
#include "voc/voc_stream.h"

#include <algorithm>
#include <cstring>

namespace {

// Turns the file's blocks into a sequence of pieces, pulled one at a time by voc_stream_next. Each
// call first drains the current sound block through decode_sound, then reads block heads until one
// yields a piece or starts new sound. Both read through fetch, which shares one window, so a
// pointer it returned holds only until the next fetch. The running count frames_out also tells the
// repeat code whether a stretch gave any sound. After the end or a failed read the stream stays
// finished, and later calls return VOC_PIECE_END.
int32_t memory_read_at(void* context, int64_t position, uint8_t* buffer, int32_t count) {
    const VocMemory& memory = *static_cast<const VocMemory*>(context);
    if (position < 0 || position >= memory.size || count <= 0) return 0;
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(count, memory.size - position));
    std::memcpy(buffer, memory.bytes + position, static_cast<size_t>(n));
    return n;
}

// Makes up to `want` bytes from `position` readable at *data; returns how many
// are (fewer where the source ends), or -1 when the source fails.
int32_t fetch(VocStream& s, int64_t position, int32_t want, const uint8_t** data) {
    // A refill can never bring more than the window holds, so a larger request is cut down first.
    want = std::min(want, s.window_capacity);
    const int64_t window_end = s.window_start + s.window_size;
    const bool inside = position >= s.window_start && position <= window_end;
    // With a window over bytes 100 to 163, a request for 32 bytes at 160 reaches past it and
    // refills from 160. Once the source has ended inside the window, a refill would bring nothing
    // new, so the 4 bytes left are returned instead.
    if (!inside || (position + want > window_end && !s.window_at_end)) {
        const int32_t got = s.source.read_at(s.source.context, position, s.window, s.window_capacity);
        if (got < 0) return -1;
        s.window_start = position;
        s.window_size = got;
        // Relies on the source's promise that only the end of the data makes a read short.
        s.window_at_end = got < s.window_capacity;
    }
    const int64_t available = s.window_start + s.window_size - position;
    *data = s.window + (position - s.window_start);
    return static_cast<int32_t>(std::clamp<int64_t>(available, 0, want));
}

// The data range comes from the block, while the format may come from a type 8 block or, for a
// type 2 block, from the sound before it. No partial frame is left over here, because a new block
// is read only after decode_sound has returned 0.
void start_sound(VocStream& s, const VocBlock& block, VocRate rate, uint16_t codec, uint8_t channels,
                 bool new_block) {
    s.have_format = true;
    s.rate = rate;
    s.channels = channels;
    voc_codec_begin_block(s.codec, codec, new_block);
    s.data_position = block.data_offset;
    s.data_end = block.data_offset + block.data_length;
}

// The end of a repeated stretch: plays it again or goes on past it. A stretch
// that gave no sound at all is not played again, so a damaged file cannot
// hold playback in a silent loop.
void end_repeat(VocStream& s) {
    // Ends match the innermost repeat first, so the ends of repeats that found no room are used up
    // before the top entry is touched.
    if (s.repeats_too_deep > 0) {
        --s.repeats_too_deep;
        return;
    }
    if (s.repeat_depth == 0) return;
    VocRepeat& top = s.repeats[s.repeat_depth - 1];
    const bool gave_sound = s.frames_out > top.frames_at_start;
    const bool again = gave_sound && ((top.endless && !s.endless_once) || top.plays_left > 0);
    if (!again) {
        --s.repeat_depth;
        return;
    }
    if (!top.endless) --top.plays_left;
    // Each pass has to give sound of its own to earn another one.
    top.frames_at_start = s.frames_out;
    // Overrides the step past the end block that voc_stream_next has already made.
    s.next_block = top.body_offset;
}

void begin_repeat(VocStream& s, const VocBlock& block) {
    if (s.repeat_depth == VOC_REPEAT_DEPTH) {
        ++s.repeats_too_deep;
        return;
    }
    VocRepeat& entry = s.repeats[s.repeat_depth++];
    // The jump target is the block after the repeat block, so playing again does not push a second
    // entry.
    entry.body_offset = block.next_offset;
    entry.endless = block.repeat_count == VOC_REPEAT_ENDLESS;
    // A count of 2 plays the body three times: the first end lowers it to 1, the second to 0, and
    // the third goes on.
    entry.plays_left = entry.endless ? 0 : block.repeat_count;
    entry.frames_at_start = s.frames_out;
}

// Decodes the next bytes of the current sound block. Returns frames written,
// 0 when the block has ended, -1 when the source failed.
int32_t decode_sound(VocStream& s, int16_t* samples, int32_t capacity) {
    while (s.data_position < s.data_end) {
        const int32_t per_byte = voc_codec_max_samples_per_byte(s.codec.codec);
        // Room is reckoned at the codec's largest yield. With 16 samples of room, 1 carried over
        // and 4 per byte, 3 bytes are taken and at most 13 samples result. The capacity must allow
        // at least one byte, as a request for 0 would look like the end of the file.
        const int64_t room_bytes = (capacity - s.partial_samples) / per_byte;
        const int32_t want =
            static_cast<int32_t>(std::min<int64_t>(s.data_end - s.data_position, room_bytes));
        const uint8_t* data = nullptr;
        const int32_t got = fetch(s, s.data_position, want, &data);
        if (got < 0) return -1;
        if (got == 0) {
            // The file ends inside the block: what was there has played.
            s.data_end = s.data_position;
            s.next_block = s.data_position;
            break;
        }
        s.data_position += got;
        // The samples carried over go in front of the new ones, which keeps left and right in
        // step. In stereo, 1 carried and 4 new samples make 2 frames, with 1 carried on.
        std::copy(s.partial_frame, s.partial_frame + s.partial_samples, samples);
        const int32_t total =
            s.partial_samples + voc_codec_decode(s.codec, data, got, samples + s.partial_samples);
        const int32_t frames = total / s.channels;
        s.partial_samples = total - frames * s.channels;
        std::copy(samples + frames * s.channels, samples + total, s.partial_frame);
        // With no whole frame yet the loop reads on, since returning 0 would mean that the block
        // has ended.
        if (frames > 0) {
            s.frames_out += static_cast<uint64_t>(frames);
            return frames;
        }
    }
    // A partial last frame or an odd byte is dropped with its block.
    s.partial_samples = 0;
    return 0;
}

}  // namespace

// The source keeps the address of `memory`, so that object and its bytes must outlive the stream.
VocSource voc_memory_source(VocMemory& memory) {
    return {memory_read_at, &memory};
}

// The cleared data range is empty, so the first voc_stream_next goes straight to the block at
// `first_block`. The window stays the caller's and must last as long as the stream.
void voc_stream_begin(VocStream& stream, VocSource source, uint8_t* window, int32_t window_bytes,
                      int64_t first_block, bool endless_once) {
    stream = VocStream{};
    stream.source = source;
    stream.window = window;
    stream.window_capacity = window_bytes;
    stream.endless_once = endless_once;
    stream.next_block = first_block;
    stream.channels = 1;
}

VocPieceKind voc_stream_next(VocStream& s, int16_t* samples, int32_t capacity, VocPiece& piece) {
    piece = VocPiece{};
    for (;;) {
        if (s.finished) return piece.kind = VOC_PIECE_END;
        const int32_t frames = decode_sound(s, samples, capacity);
        if (frames < 0) {
            s.finished = true;
            return piece.kind = VOC_PIECE_FAILED;
        }
        if (frames > 0) {
            piece.rate = s.rate;
            piece.channels = s.channels;
            piece.frames = frames;
            return piece.kind = VOC_PIECE_SOUND;
        }
        const uint8_t* head = nullptr;
        const int32_t got = fetch(s, s.next_block, VOC_BLOCK_HEAD_MAX, &head);
        if (got < 0) {
            s.finished = true;
            return piece.kind = VOC_PIECE_FAILED;
        }
        VocBlock block;
        if (!voc_parse_block(head, got, s.next_block, block) || block.type == VOC_BLOCK_END) {
            s.finished = true;
            continue;
        }
        // Set before the block is acted on, because end_repeat may point it back to a repeat's
        // start.
        s.next_block = block.next_offset;
        const bool extended = s.extended_pending;
        // The type 8 block counts only for the very next block, so any other type, usable or not,
        // uses it up.
        if (block.type != VOC_BLOCK_EXTENDED) s.extended_pending = false;
        if (!block.usable) {
            // Forgetting the format makes the type 2 blocks that follow be skipped too, not
            // decoded in an older block's format.
            if (block.type == VOC_BLOCK_SOUND || block.type == VOC_BLOCK_SOUND_EXT) s.have_format = false;
            continue;
        }
        switch (block.type) {
            case VOC_BLOCK_SOUND:
            case VOC_BLOCK_SOUND_EXT: {
                const VocBlock& format = (extended && block.type == VOC_BLOCK_SOUND) ? s.extended : block;
                // Cleared first, so a block with an unknown codec silences its continuations as
                // well.
                s.have_format = false;
                if (voc_codec_known(format.codec))
                    start_sound(s, block, format.rate, format.codec, format.channels, true);
                break;
            }
            case VOC_BLOCK_CONTINUE:
                if (s.have_format) start_sound(s, block, s.rate, s.codec.codec, s.channels, false);
                break;
            case VOC_BLOCK_SILENCE:
                // Silence counts as sound given, so a repeated stretch of silence alone does play
                // again; markers add nothing.
                s.frames_out += block.silence_frames;
                piece.rate = block.rate;
                piece.channels = 1;
                piece.frames = static_cast<int32_t>(block.silence_frames);
                return piece.kind = VOC_PIECE_SILENCE;
            case VOC_BLOCK_MARKER:
                piece.marker = block.marker;
                return piece.kind = VOC_PIECE_MARKER;
            case VOC_BLOCK_REPEAT:
                begin_repeat(s, block);
                break;
            case VOC_BLOCK_REPEAT_END:
                end_repeat(s);
                break;
            case VOC_BLOCK_EXTENDED:
                s.extended_pending = true;
                s.extended = block;
                break;
            default:
                break;  // text and unknown types are passed over
        }
    }
}
