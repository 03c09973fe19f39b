// SPDX-License-Identifier: MIT
// trelk_voc: a voice file's bytes, its block list, and either the renderer
// the player takes its sound from or the stream of the file's own samples.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "lib/file_reader.h"
#include "trelk/voc.h"
#include "voc/voc_info.h"
#include "voc/voc_render.h"
#include "voc/voc_stream.h"

namespace {

// Gives a C interface to one voice file held whole in memory. The open calls all end in
// open_bytes, which parses the block list once and stores the facts that the info and block
// queries answer from. Sound then comes out in one of two ways: trelk_voc_render_begin followed by
// repeated trelk_voc_render calls, or repeated trelk_voc_read_pcm calls, which start themselves.
// Both ways share one window buffer, so starting one ends the other.
constexpr int32_t WINDOW_BYTES = 4096;
constexpr int32_t RATE_MIN_HZ = 8000;
constexpr int32_t RATE_MAX_HZ = 192000;
// Markers taken from the renderer in one step, at most.
constexpr int32_t MARKER_STEP = 64;

// Which of the two readers is using the window. NOTHING comes first, so a zeroed trelk_voc starts
// with neither.
enum class Reading : uint8_t { NOTHING, RENDERING, SAMPLES };

}  // namespace

struct trelk_voc {
    // Null after trelk_voc_open_memory, which makes no copy here: the caller's bytes must then
    // stay in place until the voice is closed.
    uint8_t* owned;  // the copy that path and reader opens hold
    VocMemory memory;
    VocInfo info;
    trelk_voc_info facts;
    Reading reading;
    uint8_t window[WINDOW_BYTES];
    // Made by the first trelk_voc_render_begin and kept for later ones; trelk_voc_close deletes
    // it.
    VocRenderer* renderer;
    VocStream stream;
    // The last frame of samples given, which silence holds.
    int16_t last[2];
    int last_channels;
    VocRate silence_rate;
    // Frames of the current silence not yet given, counted at silence_rate.
    int32_t silence_left;
};

namespace {

void stop_reading(trelk_voc* voc) {
    // Only the renderer needs finishing. It stays allocated, ready for the next begin.
    if (voc->reading == Reading::RENDERING) voc_render_finish(*voc->renderer);
    voc->reading = Reading::NOTHING;
}

bool any_endless(const VocInfo& info) {
    return std::any_of(info.blocks.begin(), info.blocks.end(), [](const VocBlockInfo& entry) {
        return entry.block.type == VOC_BLOCK_REPEAT && entry.block.repeat_count == VOC_REPEAT_ENDLESS;
    });
}

trelk_voc_info facts_of(const VocInfo& info) {
    trelk_voc_info facts{};
    facts.version = info.header.version;
    facts.block_count = static_cast<int32_t>(info.blocks.size());
    // Silence plays but has no channels of its own, so it is passed over. In a file with no sound
    // at all, the rate and channels stay 0.
    const auto first_sound = std::find_if(
        info.blocks.begin(), info.blocks.end(),
        [](const VocBlockInfo& entry) { return entry.plays && entry.block.type != VOC_BLOCK_SILENCE; });
    if (first_sound != info.blocks.end()) {
        facts.sample_rate = static_cast<int32_t>(std::lround(voc_rate_hz(first_sound->rate)));
        facts.channels = first_sound->channels;
    }
    facts.seconds = voc_info_played_seconds(info);
    facts.endless = any_endless(info) ? 1 : 0;
    return facts;
}

// Takes over `owned` (null for bytes the caller keeps) whatever the result.
int open_bytes(const uint8_t* bytes, size_t size, uint8_t* owned, trelk_voc** out) {
    // The braces zero every plain field, so trelk_voc_close can take a voice that is only partly
    // set up.
    auto* voc = new (std::nothrow) trelk_voc{};
    if (voc == nullptr) {
        std::free(owned);
        return TRELK_ERR_NO_MEMORY;
    }
    voc->owned = owned;
    voc->memory = VocMemory{bytes, static_cast<int64_t>(size)};
    bool is_voc = false;
    // The block list grows while it is read and may run out of memory; caught here, that becomes a
    // status for the C caller and not an exception.
    try {
        is_voc = voc_read_info(bytes, voc->memory.size, voc->info);
    } catch (const std::bad_alloc&) {
        // Closing also frees `owned`, so callers must not free it after a failure.
        trelk_voc_close(voc);
        return TRELK_ERR_NO_MEMORY;
    }
    if (!is_voc) {
        trelk_voc_close(voc);
        return TRELK_ERR_NOT_VOC;
    }
    voc->facts = facts_of(voc->info);
    *out = voc;
    return TRELK_OK;
}

// Whole frames of the silence being held, as many as fit.
int32_t give_silence(trelk_voc* voc, int16_t* samples, int32_t capacity, trelk_voc_pcm_format* format) {
    const int channels = voc->last_channels;
    // Capacity counts single samples, so a stereo voice with room for 4097 gets 2048 frames, or
    // 4096 samples.
    const int32_t frames = std::min(voc->silence_left, capacity / channels);
    for (int32_t i = 0; i < frames * channels; ++i) samples[i] = voc->last[i % channels];
    // What did not fit waits for the next call: 10000 mono frames at a capacity of 4096 go out as
    // 4096, 4096 and 1808.
    voc->silence_left -= frames;
    if (format != nullptr) *format = trelk_voc_pcm_format{voc_rate_hz(voc->silence_rate), channels};
    return frames * channels;
}

}  // namespace

extern "C" {

int trelk_voc_open_memory(const void* bytes, size_t size, trelk_voc** out) {
    if (out == nullptr) return TRELK_ERR_ARGUMENT;
    *out = nullptr;
    // Null is accepted for an empty span only, which then goes through the same parse as other
    // bytes.
    if (bytes == nullptr && size != 0) return TRELK_ERR_ARGUMENT;
    return open_bytes(static_cast<const uint8_t*>(bytes), size, nullptr, out);
}

int trelk_voc_open_reader(trelk_read_fn read, void* user, uint64_t size, trelk_voc** out) {
    if (out == nullptr) return TRELK_ERR_ARGUMENT;
    *out = nullptr;
    if (read == nullptr) return TRELK_ERR_ARGUMENT;
    // Checked before the casts: a larger size could be cut short as a size_t, or turn negative as
    // the int64_t that open_bytes makes of it.
    if (size > SIZE_MAX / 2) return TRELK_ERR_NO_MEMORY;
    // malloc(0) may return null, which would look like a lack of memory.
    auto* owned = static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : static_cast<size_t>(size)));
    if (owned == nullptr) return TRELK_ERR_NO_MEMORY;
    // The block list and the sound are read from the whole file, as every
    // program here reads a voice.
    uint64_t done = 0;
    while (done < size) {
        const int64_t got = read(user, done, owned + done, static_cast<size_t>(size - done));
        // The sign is tested first, because a negative count cast to unsigned would be huge. The
        // second test keeps `done` from passing `size`.
        if (got < 0 || static_cast<uint64_t>(got) > size - done) {
            std::free(owned);
            return TRELK_ERR_READ;
        }
        if (got == 0) break;  // the data is shorter than said: read what there is
        done += static_cast<uint64_t>(got);
    }
    // Passes `done`, not `size`, so that the unfilled end of a short read is never parsed.
    return open_bytes(owned, static_cast<size_t>(done), owned, out);
}

int trelk_voc_open_path(const char* path, trelk_voc** out) {
    if (out == nullptr) return TRELK_ERR_ARGUMENT;
    *out = nullptr;
    if (path == nullptr) return TRELK_ERR_ARGUMENT;
    OpenFile file;
    const int opened = open_file(path, &file);
    if (opened != TRELK_OK) return opened;
    // The reader copies the whole file before it returns, so the file can be closed at once
    // whatever the result.
    const int result = trelk_voc_open_reader(read_open_file, &file, file.size, out);
    close_file(&file);
    return result;
}

void trelk_voc_close(trelk_voc* voc) {
    if (voc == nullptr) return;
    // The renderer is finished and deleted before the bytes it was given to read are freed.
    stop_reading(voc);
    delete voc->renderer;
    std::free(voc->owned);
    delete voc;
}

int trelk_voc_get_info(const trelk_voc* voc, trelk_voc_info* info) {
    if (voc == nullptr || info == nullptr) return TRELK_ERR_ARGUMENT;
    *info = voc->facts;
    return TRELK_OK;
}

int trelk_voc_get_block(const trelk_voc* voc, int32_t index, trelk_voc_block* block) {
    if (voc == nullptr || block == nullptr || index < 0 || index >= voc->facts.block_count)
        return TRELK_ERR_ARGUMENT;
    const VocBlockInfo& entry = voc->info.blocks[static_cast<size_t>(index)];
    // Starts zeroed, so a field that does not apply to the block's type reads as 0.
    trelk_voc_block made{};
    made.type = entry.block.type;
    made.offset = static_cast<uint64_t>(entry.block.offset);
    made.length = entry.block.length;
    made.plays = entry.plays ? 1 : 0;
    if (entry.plays) {
        made.rate_hz = voc_rate_hz(entry.rate);
        made.frames = entry.frames;
    }
    // A silence has a rate and a length, both set above, but no codec or channels.
    if (entry.plays && entry.block.type != VOC_BLOCK_SILENCE) {
        made.codec = entry.codec;
        made.channels = entry.channels;
    }
    if (entry.block.type == VOC_BLOCK_REPEAT)
        made.repeat = entry.block.repeat_count == VOC_REPEAT_ENDLESS ? -1 : entry.block.repeat_count;
    if (entry.block.type == VOC_BLOCK_MARKER) made.marker = entry.block.marker;
    *block = made;
    return TRELK_OK;
}

// Ends whatever reading was under way, so a later trelk_voc_read_pcm starts again from the first
// block. Should the renderer's allocation fail, no reading is left and trelk_voc_render answers
// TRELK_ERR_STATE.
int trelk_voc_render_begin(trelk_voc* voc, int32_t rate_hz, int card_filter, int flags) {
    constexpr int ALL_FLAGS = TRELK_VOC_RISE | TRELK_VOC_FALL | TRELK_VOC_ONCE;
    if (voc == nullptr || rate_hz < RATE_MIN_HZ || rate_hz > RATE_MAX_HZ || card_filter < TRELK_CARD_NONE ||
        card_filter > TRELK_CARD_SBPRO || (flags & ~ALL_FLAGS) != 0) {
        return TRELK_ERR_ARGUMENT;
    }
    stop_reading(voc);
    if (voc->renderer == nullptr) voc->renderer = new (std::nothrow) VocRenderer;
    if (voc->renderer == nullptr) return TRELK_ERR_NO_MEMORY;
    const VocRenderOptions options{static_cast<uint32_t>(rate_hz), static_cast<VocCardFilter>(card_filter),
                                   (flags & TRELK_VOC_ONCE) != 0, (flags & TRELK_VOC_RISE) != 0,
                                   (flags & TRELK_VOC_FALL) != 0};
    voc_render_begin_memory(*voc->renderer, voc->memory, voc->window, WINDOW_BYTES, options);
    voc->reading = Reading::RENDERING;
    return TRELK_OK;
}

int32_t trelk_voc_render(trelk_voc* voc, int16_t* stereo_frames, int32_t capacity, trelk_voc_marker* markers,
                         int32_t marker_capacity, int32_t* marker_count) {
    // Cleared before the checks, so the count is 0 on the error returns too.
    if (marker_count != nullptr) *marker_count = 0;
    if (voc == nullptr || stereo_frames == nullptr || capacity <= 0 ||
        (markers != nullptr && marker_capacity <= 0)) {
        return TRELK_ERR_ARGUMENT;
    }
    if (voc->reading != Reading::RENDERING) return TRELK_ERR_STATE;
    VocMarkerAt met[MARKER_STEP];
    // A caller with room for 200 markers gets at most 64 from one call; one with room for 10 gets
    // at most 10.
    const int32_t room = markers != nullptr ? std::min(marker_capacity, MARKER_STEP) : 1;
    const VocRenderStep step =
        voc_render_next(*voc->renderer, stereo_frames, capacity, markers != nullptr ? met : nullptr, room);
    for (int32_t i = 0; i < step.markers; ++i) markers[i] = trelk_voc_marker{met[i].frame, met[i].value};
    if (marker_count != nullptr) *marker_count = step.markers;
    // Frames made before a failure are still handed over; the error is returned only by a step
    // that made none.
    if (step.frames == 0 && step.state == VOC_RENDER_FAILED) return TRELK_ERR_READ;
    return step.frames;
}

int32_t trelk_voc_read_pcm(trelk_voc* voc, int16_t* samples, int32_t capacity, trelk_voc_pcm_format* format) {
    if (voc == nullptr || samples == nullptr || capacity < VOC_PIECE_SAMPLES_MIN) return TRELK_ERR_ARGUMENT;
    // The first call after an open or a render starts the stream; later calls carry on where it
    // stopped.
    if (voc->reading != Reading::SAMPLES) {
        stop_reading(voc);
        voc_stream_begin(voc->stream, voc_memory_source(voc->memory), voc->window, WINDOW_BYTES,
                         voc->info.header.data_offset, true);
        // A silence that comes before any sound is therefore given as mono zeros.
        voc->last[0] = voc->last[1] = 0;
        voc->last_channels = 1;
        voc->silence_left = 0;
        voc->reading = Reading::SAMPLES;
    }
    for (;;) {
        // The silence goes out in full before the stream is asked for its next piece.
        if (voc->silence_left > 0) return give_silence(voc, samples, capacity, format);
        VocPiece piece{};
        switch (voc_stream_next(voc->stream, samples, capacity, piece)) {
            case VOC_PIECE_SOUND: {
                const int32_t count = piece.frames * piece.channels;
                // Returning 0 would tell the caller that the file has ended. This break leaves
                // only the switch, so the loop fetches another piece, as it does after a marker.
                if (count == 0) break;
                voc->last_channels = piece.channels;
                // Keeps the closing frame for a silence that may follow: of 100 stereo frames,
                // samples 198 and 199.
                std::memcpy(voc->last, samples + count - piece.channels, sizeof(int16_t) * piece.channels);
                if (format != nullptr)
                    *format = trelk_voc_pcm_format{voc_rate_hz(piece.rate), piece.channels};
                return count;
            }
            case VOC_PIECE_SILENCE:
                voc->silence_rate = piece.rate;
                // Nothing is returned yet; the next turn of the loop gives the silence out, or
                // moves on if it has no frames.
                voc->silence_left = piece.frames;
                break;
            case VOC_PIECE_MARKER:
                break;
            case VOC_PIECE_END:
                // The reading stays SAMPLES, so a further call does not start the file over.
                return 0;
            case VOC_PIECE_FAILED:
                return TRELK_ERR_READ;
        }
    }
}

}  // extern "C"
