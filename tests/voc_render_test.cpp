// SPDX-License-Identifier: MIT
// The voice renderer: markers at the output frames where they stand, the
// rise before the first frame and the fall after the last, the same frames
// however little is pulled at a time, a failing source, and finishing
// before the end.
#include "voc/voc_render.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "voc/voc_write.h"

namespace {

// Plays small voices built in memory through the renderer and checks the frames, markers and final
// state that come out. The render helpers begin a renderer, pull steps until it stops playing,
// then finish it; most tests compare what they gathered, while the last two drive the renderer
// directly to test finishing early and refusing bad files. Output is interleaved stereo, so a
// frame is two values. The base rate and level are chosen so that expected positions and sample
// values can be worked out exactly.
constexpr uint32_t RATE = 8000;  // exact as a time constant
constexpr uint8_t LEVEL = 0xC0;  // 16-bit 0x4000
constexpr int16_t LEVEL16 = 0x4000;

// What one full pull gathered. The state is that of the last step, and it stays VOC_RENDER_PLAYING
// if the call limit in render() was reached.
struct Rendered {
    std::vector<int16_t> stereo;
    std::vector<VocMarkerAt> markers;
    VocRenderState state = VOC_RENDER_PLAYING;
};

VocRenderOptions options(uint32_t out_rate, bool rise, bool fall) {
    return VocRenderOptions{out_rate, VOC_CARD_NONE, true, rise, fall};
}

// Pulls the whole voice `room` frames and `marker_room` markers at a time.
Rendered render(VocSource source, const VocRenderOptions& opts, int32_t room, int32_t marker_room = 8) {
    // Shared by all calls, so only one render may run at a time; each one finishes its renderer
    // before it returns.
    static uint8_t window[4096];
    auto renderer = std::make_unique<VocRenderer>();
    voc_render_begin(*renderer, source, window, sizeof window, VOC_HEADER_BYTES, opts);
    Rendered result;
    std::vector<int16_t> out(2 * static_cast<size_t>(room));
    std::vector<VocMarkerAt> markers(static_cast<size_t>(marker_room));
    // The limit stops a renderer that makes no progress from hanging the test. The state is then
    // still playing, which the checks on the state catch.
    for (int calls = 0; result.state == VOC_RENDER_PLAYING && calls < 1000000; ++calls) {
        const VocRenderStep step = voc_render_next(*renderer, out.data(), room, markers.data(), marker_room);
        // Only the part that this step filled is kept. It is added before the state is looked at,
        // because the last step can carry frames and markers too.
        result.stereo.insert(result.stereo.end(), out.begin(), out.begin() + 2 * step.frames);
        result.markers.insert(result.markers.end(), markers.begin(), markers.begin() + step.markers);
        result.state = step.state;
    }
    voc_render_finish(*renderer);
    return result;
}

Rendered render(const VocBytes& file, const VocRenderOptions& opts, int32_t room, int32_t marker_room = 8) {
    static VocMemory memory;
    // This holds a pointer to the bytes, not a copy, so the file must outlive the render. A
    // temporary argument does, since it lasts until the caller's whole expression is done.
    memory = VocMemory{file.data(), static_cast<int64_t>(file.size())};
    return render(voc_memory_source(memory), opts, room, marker_room);
}

std::vector<uint8_t> level(int frames, uint8_t value = LEVEL) {
    return std::vector<uint8_t>(static_cast<size_t>(frames), value);
}

// Marker 1, 100 frames, markers 2 and 3, 50 frames of silence, marker 4,
// 30 frames, marker 5 at the end.
VocBytes marked_voice() {
    const uint8_t tc = voc_time_constant_for(RATE);
    VocBytes file = voc_file_header();
    voc_put_marker(file, 1);
    voc_put_sound(file, tc, 0, level(100));
    voc_put_marker(file, 2);
    // Two markers on the same frame: with room for one marker, a single call cannot deliver both,
    // and the second must still be reported at frame 100.
    voc_put_marker(file, 3);
    voc_put_silence(file, 50, tc);
    voc_put_marker(file, 4);
    voc_put_sound(file, tc, 0, level(30));
    // No sound follows this marker, so its position, 180, equals the length of the voice.
    voc_put_marker(file, 5);
    voc_put_end(file);
    return file;
}

TEST(VocRender, MarkersStandAtTheirOutputFrames) {
    // At the sound's own rate every input frame is one output frame; at
    // twice it, two. The rise (2 ms) comes before everything.
    struct Case {
        uint32_t out_rate;
        bool rise;
        int32_t room;
        int32_t marker_room;
    };
    // The small rooms split sound, silence and the rise across many calls; the marker positions
    // must come out the same as with a large room.
    const Case cases[] = {
        {RATE, true, 4096, 8},     {RATE, false, 4096, 8},  {RATE, true, 7, 1},
        {2 * RATE, true, 4096, 8}, {2 * RATE, false, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.out_rate << " Hz, rise " << c.rise << ", room " << c.room
                                        << ", marker room " << c.marker_room);
        const Rendered r = render(marked_voice(), options(c.out_rate, c.rise, false), c.room, c.marker_room);
        EXPECT_EQ(r.state, VOC_RENDER_ENDED);
        const uint64_t scale = c.out_rate / RATE;
        // 2 ms is 16 frames at 8000 Hz and 32 at 16000 Hz.
        const uint64_t rise = c.rise ? c.out_rate * 2 / 1000 : 0;
        // Marker value and position in input frames, without the rise. At twice the rate and with
        // the rise, marker 4 is due at 32 + 2 * 150 = 332.
        const uint64_t want[][2] = {{1, 0}, {2, 100}, {3, 100}, {4, 150}, {5, 180}};
        ASSERT_EQ(r.markers.size(), std::size(want));
        for (size_t i = 0; i < r.markers.size(); ++i) {
            EXPECT_EQ(r.markers[i].value, want[i][0]);
            EXPECT_EQ(r.markers[i].frame, rise + scale * want[i][1]) << "marker " << want[i][0];
        }
        EXPECT_EQ(r.stereo.size(), 2 * (rise + scale * 180));
    }
}

TEST(VocRender, RisesBeforeTheFirstFrameAndFallsAfterTheLast) {
    const VocBytes file = voc_make_pcm8(RATE, level(200));
    struct Case {
        bool rise;
        bool fall;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << "rise " << c.rise << ", fall " << c.fall);
        const Rendered r = render(file, options(RATE, c.rise, c.fall), 64);
        // 2 ms at 8000 Hz.
        const size_t rise = c.rise ? 16 : 0;
        // 0x4000 falls by 256 a frame: 64 frames to the middle.
        const size_t fall = c.fall ? 64 : 0;
        ASSERT_EQ(r.stereo.size(), 2 * (rise + 200 + fall));
        int16_t before = 0;
        for (size_t f = 0; f < rise; ++f) {
            const int16_t s = r.stereo[2 * f];
            EXPECT_EQ(s, r.stereo[2 * f + 1]);
            EXPECT_GT(s, before) << "rise frame " << f;
            EXPECT_LT(s, LEVEL16);
            before = s;
        }
        if (c.rise) {
            // The rise has to start near silence: 16384 / 20 is 819, so the first step is under a
            // twentieth of the full level.
            EXPECT_LT(r.stereo[0], LEVEL16 / 20);
        }
        // The rise and fall are extra frames around the sound, so its own 200 frames keep their
        // full level from first to last.
        for (size_t f = rise; f < rise + 200; ++f) ASSERT_EQ(r.stereo[2 * f], LEVEL16) << "frame " << f;
        for (size_t i = 0; i < fall; ++i) {
            const size_t f = rise + 200 + i;
            // The first fall frame is 16384 - 256 = 16128 and the 64th is 0, so the output ends
            // exactly in the middle.
            EXPECT_EQ(r.stereo[2 * f], LEVEL16 - 256 * static_cast<int>(i + 1)) << "fall frame " << i;
            EXPECT_EQ(r.stereo[2 * f + 1], r.stereo[2 * f]);
        }
    }
}

TEST(VocRender, GivesTheSameFramesHoweverLittleIsPulled) {
    // A rate change through soxr, stereo and silence: the output must not
    // depend on how the caller takes it.
    VocBytes file = voc_file_header();
    std::vector<uint8_t> tone(3000);
    // A sawtooth between 128 and 187. Unlike a constant level, it shows up frames that are lost,
    // repeated or shifted.
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<uint8_t>(128 + (i * 7) % 60);
    voc_put_sound(file, voc_time_constant_for(11025), 0, tone);
    voc_put_marker(file, 9);
    voc_put_silence(file, 500, voc_time_constant_for(11025));
    // The same 3000 bytes now hold 1500 frames of two channels, so both the rate and the channel
    // count change in mid-voice.
    voc_put_sound_ext(file, 22050, 8, 2, 0, tone);
    voc_put_end(file);
    const VocRenderOptions opts = options(44100, true, true);
    // The room of 100000 frames is far more than the roughly 17000 this voice makes, so the
    // reference is not cut up by the caller.
    const Rendered whole = render(file, opts, 100000);
    EXPECT_EQ(whole.state, VOC_RENDER_ENDED);
    ASSERT_EQ(whole.markers.size(), 1u);
    for (const int32_t room : {1, 5, 333, 1024, 1025}) {
        SCOPED_TRACE(room);
        const Rendered pieces = render(file, opts, room, 1);
        EXPECT_EQ(pieces.stereo, whole.stereo);
        ASSERT_EQ(pieces.markers.size(), 1u);
        EXPECT_EQ(pieces.markers[0].frame, whole.markers[0].frame);
    }
}

// Context for failing_read_at. It only points to the file, so both must live until the render is
// done.
struct FailingSource {
    const VocBytes* file;
    int64_t readable;  // reads past this fail
};

int32_t failing_read_at(void* context, int64_t position, uint8_t* buffer, int32_t count) {
    const auto& source = *static_cast<FailingSource*>(context);
    // A request that reaches past the limit fails as a whole, even if its first bytes could be
    // read. A request past the end of the file but within the limit is shortened instead, down to
    // 0.
    if (position + count > source.readable) return -1;
    const int64_t left = static_cast<int64_t>(source.file->size()) - position;
    const auto got = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(count, left)));
    std::copy_n(source.file->data() + position, got, buffer);
    return got;
}

TEST(VocRender, StopsWhereTheSourceFails) {
    // The window reads 4096 bytes at a time from the first block: the
    // second read fails.
    const VocBytes file = voc_make_pcm8(RATE, level(10000));
    // With the blocks starting at byte 26, a read of 4096 ends at 4122 and succeeds; the next
    // would end at 8218, past 5000, and fails.
    FailingSource source{&file, 5000};
    const Rendered r = render(VocSource{failing_read_at, &source}, options(RATE, true, true), 512);
    EXPECT_EQ(r.state, VOC_RENDER_FAILED);
    const size_t frames = r.stereo.size() / 2;
    // More than the 16 frames of the rise means that sound read before the failure was still
    // delivered; the upper bound allows one window of it.
    EXPECT_GT(frames, 16u);
    EXPECT_LE(frames, 16u + 4096u);
    // No fall after a failure: the sound stops unfinished.
    EXPECT_EQ(r.stereo.back(), LEVEL16);
}

TEST(VocRender, FinishingEarlyEndsTheSound) {
    // Through soxr, so the resampler holds something to release.
    const VocBytes file = voc_make_pcm8(11025, level(20000));
    VocMemory memory{file.data(), static_cast<int64_t>(file.size())};
    uint8_t window[4096];
    auto renderer = std::make_unique<VocRenderer>();
    voc_render_begin(*renderer, voc_memory_source(memory), window, sizeof window, VOC_HEADER_BYTES,
                     options(48000, true, true));
    int16_t out[2 * 256];
    VocMarkerAt marker[1];
    const VocRenderStep first = voc_render_next(*renderer, out, 256, marker, 1);
    EXPECT_EQ(first.frames, 256);
    EXPECT_EQ(first.state, VOC_RENDER_PLAYING);
    voc_render_finish(*renderer);
    // Asking again after finishing is allowed: it gives no frames and must not claim to be
    // playing.
    const VocRenderStep after = voc_render_next(*renderer, out, 256, marker, 1);
    EXPECT_EQ(after.frames, 0);
    EXPECT_NE(after.state, VOC_RENDER_PLAYING);
    // Begun again, it plays from the start.
    voc_render_begin(*renderer, voc_memory_source(memory), window, sizeof window, VOC_HEADER_BYTES,
                     options(48000, true, true));
    int16_t again[2 * 256];
    EXPECT_EQ(voc_render_next(*renderer, again, 256, marker, 1).frames, 256);
    // All 512 values, 256 stereo frames, must match the first run, so nothing held by the
    // resampler or read ahead from the source may leak into the second.
    EXPECT_TRUE(std::equal(out, out + 512, again));
    voc_render_finish(*renderer);
}

TEST(VocRender, BeginsInMemoryOnlyOverAVoiceFile) {
    uint8_t window[4096];
    VocRenderer renderer;
    const VocBytes voice = voc_make_pcm8(RATE, level(10));
    const VocBytes damaged = [&voice] {
        VocBytes bytes = voice;
        // One wrong byte at the start spoils the signature while the length stays the same, so
        // only the content can cause the refusal.
        bytes[0] = 'X';
        return bytes;
    }();
    // The whole voice, a bare header, a header one byte short, and nothing. A bare header is still
    // a valid voice, one that ends without a frame.
    for (const size_t size :
         {voice.size(), size_t{VOC_HEADER_BYTES}, size_t{VOC_HEADER_BYTES - 1}, size_t{0}}) {
        SCOPED_TRACE(size);
        for (const VocBytes* bytes : {&voice, &damaged}) {
            VocMemory memory{bytes->data(), static_cast<int64_t>(size)};
            const bool begun =
                voc_render_begin_memory(renderer, memory, window, sizeof window, options(RATE, false, false));
            EXPECT_EQ(begun, bytes == &voice && size >= VOC_HEADER_BYTES);
            // After a refused begin there is nothing to pull or finish.
            if (!begun) continue;
            int16_t out[2 * 64];
            const VocRenderStep step = voc_render_next(renderer, out, 64, nullptr, 0);
            // Input and output rates match and there is no rise or fall, so 10 frames in give 10
            // out. They fit in the room of 64, so the same call also reports the end.
            EXPECT_EQ(step.frames, size == voice.size() ? 10 : 0);
            EXPECT_EQ(step.state, VOC_RENDER_ENDED);
            voc_render_finish(renderer);
        }
    }
}

}  // namespace
