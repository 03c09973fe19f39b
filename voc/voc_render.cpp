// SPDX-License-Identifier: MIT
#include "voc/voc_render.h"

#include <algorithm>
#include <cstring>

#include "voc/voc_edges.h"
#include "voc/voc_format.h"

namespace {

// Takes the next piece of sound or silence from the stream, noting the
// markers on the way; false when the markers are full, or the stream ended
// or failed (the phase says which).
bool take_piece(VocRenderer& r, VocMarkerAt* markers, int32_t marker_capacity, int32_t& marker_count) {
    for (;;) {
        // Checked before the stream is read, so a marker is never pulled without a slot to hold
        // it. With null `markers` they are passed over and never stop the loop.
        if (marker_count == marker_capacity && markers != nullptr) return false;
        VocPiece piece{};
        const VocPieceKind kind = voc_stream_next(r.stream, r.decoded, VOC_RENDER_DECODE_SAMPLES, piece);
        for (int i = 0; i < r.stream.repeat_depth; ++i)
            r.met_endless = r.met_endless || r.stream.repeats[i].endless;
        switch (kind) {
            case VOC_PIECE_SOUND:
            case VOC_PIECE_SILENCE: {
                const bool sound = kind == VOC_PIECE_SOUND;
                // `decoded` is overwritten by the next read, so a new piece may be taken only once
                // `input_frames` is 0.
                r.input = sound ? r.decoded : nullptr;
                r.input_frames = piece.frames;
                r.input_channels = sound ? piece.channels : 1;
                r.input_rate = piece.rate;
                r.met_stereo = r.met_stereo || r.input_channels == 2;
                return true;
            }
            case VOC_PIECE_MARKER:
                if (markers != nullptr) {
                    // Where the output stands once everything before the
                    // marker has played: what is made (all of it given, as
                    // frames are made only once the last are taken), what
                    // the resampler holds, and the rise still to come.
                    const uint64_t frame = r.frames_out +
                                           static_cast<uint64_t>(voc_resample_pending(r.resampler)) +
                                           (r.started ? 0 : static_cast<uint64_t>(r.rise_frames));
                    markers[marker_count++] = VocMarkerAt{frame, piece.marker};
                }
                break;
            case VOC_PIECE_FAILED:
                // The sound stops where the source failed, unfinished.
                r.failed = true;
                // Going straight to DONE skips both the play-out and the fall, so frames still
                // pending in the resampler are dropped. Clearing `resampling` keeps
                // voc_render_finish from ending it a second time.
                r.phase = VOC_RENDER_DONE;
                voc_resample_end(r.resampler);
                r.resampling = false;
                return false;
            case VOC_PIECE_END:
                r.phase = VOC_RENDER_FINISHING;
                return false;
        }
    }
}

// Puts the rise before `count` frames just made after room for it.
int32_t with_rise(VocRenderer& r, int32_t count) {
    // With no frame yet there is no level to rise to, so `started` stays false and the room stays
    // reserved for a later pass.
    if (count == 0 || r.started) return count;
    r.started = true;
    voc_rise(r.made + 2 * r.rise_frames, r.rise_frames, r.made);
    return r.rise_frames + count;
}

// Makes the next frames into `made`; false when there are no more.
bool make_frames(VocRenderer& r, VocMarkerAt* markers, int32_t marker_capacity, int32_t& marker_count) {
    // Until the first frame exists, chunks are written `rise_frames` stereo frames into `made`,
    // leaving the space that with_rise fills.
    const int32_t lead = r.started ? 0 : r.rise_frames;
    int16_t* into = r.made + 2 * lead;
    r.made_start = 0;
    r.made_count = 0;
    while (r.made_count == 0) {
        switch (r.phase) {
            case VOC_RENDER_STREAMING: {
                if (r.input_frames == 0 && !take_piece(r, markers, marker_capacity, marker_count)) {
                    // If the stream ended or failed, the phase has changed, and the loop goes
                    // round again to act on the new one.
                    if (r.phase == VOC_RENDER_STREAMING) return false;  // markers full
                    break;
                }
                int32_t consumed = 0;
                const int32_t got = voc_resample(r.resampler, r.input, r.input_frames, r.input_channels,
                                                 r.input_rate, into, VOC_RENDER_CHUNK_FRAMES, consumed);
                r.input_frames -= consumed;
                if (r.input != nullptr) r.input += consumed * r.input_channels;
                // Without this, a piece that is neither consumed nor turned into output would keep
                // the loop spinning forever. The rest of it is dropped.
                if (got == 0 && consumed == 0) r.input_frames = 0;  // a rate that cannot play
                r.made_count = with_rise(r, got);
                break;
            }
            case VOC_RENDER_FINISHING: {
                const int32_t got = voc_resample_finish(r.resampler, into, VOC_RENDER_CHUNK_FRAMES);
                // A short count means the resampler has played out and released its run, so
                // nothing is left to end. If exactly 1024 frames remained, the next pass gets 0
                // and moves on from there.
                if (got < VOC_RENDER_CHUNK_FRAMES) {
                    r.resampling = false;
                    r.phase = r.options.fall ? VOC_RENDER_FALLING : VOC_RENDER_DONE;
                }
                r.made_count = with_rise(r, got);
                break;
            }
            case VOC_RENDER_FALLING:
                // The fall makes one frame per pass, each starting from the frame saved in `last`
                // below. A voice that made no sound has `last` at zero and goes straight to DONE.
                if (r.last[0] == 0 && r.last[1] == 0) {
                    r.phase = VOC_RENDER_DONE;
                    break;
                }
                for (int i = 0; i < 2; ++i) r.made[i] = voc_fall_step(r.last[i]);
                r.made_count = 1;
                break;
            case VOC_RENDER_DONE:
                return false;
        }
    }
    // The loop exits only with `made_count` above 0, so the index is valid.
    std::memcpy(r.last, r.made + 2 * (r.made_count - 1), sizeof r.last);
    return true;
}

}  // namespace

// Resets every field without releasing an earlier resampler run, so a renderer already in use
// needs voc_render_finish first.
void voc_render_begin(VocRenderer& renderer, VocSource source, uint8_t* window, int32_t window_bytes,
                      int64_t first_block, const VocRenderOptions& options) {
    VocRenderer& r = renderer;
    r.options = options;
    voc_stream_begin(r.stream, source, window, window_bytes, first_block, options.endless_once);
    voc_resample_begin(r.resampler, options.out_rate_hz, options.card);
    r.phase = VOC_RENDER_STREAMING;
    r.failed = false;
    r.resampling = true;
    r.started = !options.rise;
    // The cap keeps the rise plus one chunk within `made`.
    r.rise_frames =
        options.rise ? std::min(voc_rise_frames(options.out_rate_hz), VOC_RENDER_RISE_MAX_FRAMES) : 0;
    r.input = nullptr;
    r.input_frames = 0;
    r.input_channels = 1;
    r.input_rate = VocRate{0, 1};
    r.made_start = 0;
    r.made_count = 0;
    r.last[0] = r.last[1] = 0;
    r.frames_out = 0;
    r.met_stereo = false;
    r.met_endless = false;
}

bool voc_render_begin_memory(VocRenderer& renderer, VocMemory& memory, uint8_t* window, int32_t window_bytes,
                             const VocRenderOptions& options) {
    VocHeader header{};
    // Data shorter than a header is passed with its real length, so the check is not told of bytes
    // that do not exist.
    const auto head = static_cast<int32_t>(std::clamp<int64_t>(memory.size, 0, VOC_HEADER_BYTES));
    if (!voc_check_header(memory.bytes, head, header)) return false;
    voc_render_begin(renderer, voc_memory_source(memory), window, window_bytes, header.data_offset, options);
    return true;
}

// Frames left in `made` carry over between calls. If 1112 are made and `capacity` is 500, two
// calls give 500 each and a third gives the last 112 before making more.
VocRenderStep voc_render_next(VocRenderer& renderer, int16_t* out, int32_t capacity, VocMarkerAt* markers,
                              int32_t marker_capacity) {
    VocRenderer& r = renderer;
    VocRenderStep step{0, 0, VOC_RENDER_PLAYING};
    while (step.frames < capacity) {
        // A stop here still returns the frames and markers already gathered in this call.
        if (r.made_count == 0 && !make_frames(r, markers, marker_capacity, step.markers)) break;
        const int32_t take = std::min(r.made_count, capacity - step.frames);
        std::memcpy(out + 2 * step.frames, r.made + 2 * r.made_start, sizeof(int16_t) * 2 * take);
        r.made_start += take;
        r.made_count -= take;
        r.frames_out += static_cast<uint64_t>(take);
        step.frames += take;
    }
    // The phase can reach DONE while made frames are still waiting, so the end is reported only
    // once they have been given.
    if (r.phase == VOC_RENDER_DONE && r.made_count == 0)
        step.state = r.failed ? VOC_RENDER_FAILED : VOC_RENDER_ENDED;
    return step;
}

// Can be called again, as `resampling` guards the release. A later voc_render_next finds DONE with
// nothing made and gives no frames.
void voc_render_finish(VocRenderer& renderer) {
    if (renderer.resampling) voc_resample_end(renderer.resampler);
    renderer.resampling = false;
    renderer.phase = VOC_RENDER_DONE;
    renderer.made_count = 0;
}
