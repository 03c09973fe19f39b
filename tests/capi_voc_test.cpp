// SPDX-License-Identifier: MIT
// libtrelk's voice files: the rendered sound against what the voice driver
// hands its device, the file's own samples against the bytes put in, the
// block list against the file as built, the three ways of opening agreeing,
// and codes (never a crash) for hostile bytes and calls out of order.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "pcsvc/file_services.h"
#include "pcsvc/voice_kit.h"
#include "platform/voice/voice_testing.h"
#include "tests/piece_reader.h"
#include "tests/temp_dir.h"
#include "trelk/trelk.h"
#include "voc/voc_format.h"
#include "voc/voc_write.h"

namespace {

// Holds the voice calls against sources that do not depend on them: the voice driver's output
// caught in a file, the bytes and block offsets noted while a file is built, and other ways of
// opening the same file. render() and read_pcm() drain a handle call by call, and the tests
// compare the whole vectors they return. The noise has its lowest bit set, so an 8-bit sample is
// never the middle value 128, and the start of an 8-bit sound can be told from silence.
std::vector<uint8_t> noise(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random() | 1);
    return bytes;
}

// 8-bit sound, silence, a repeat of ADPCM, then stereo through an extended
// block and 16-bit sound at its own rate, with markers between.
VocBytes mixed_voice() {
    VocBytes file = voc_file_header();
    voc_put_marker(file, 1);
    voc_put_sound(file, 0xA5, VOC_CODEC_PCM8, noise(3000, 5));
    // The silence has a rate of its own: 0xD3 is 211, and 1,000,000 / (256 - 211) is 22,222 Hz, so
    // 500 frames last 22.5 ms. The 0xA5 sounds around it run at 10,989 Hz.
    voc_put_silence(file, 500, 0xD3);
    voc_put_marker(file, 2);
    // The count is of plays after the first, so a 2 makes three plays.
    voc_put_repeat(file, 2);
    voc_put_sound(file, 0xA5, VOC_CODEC_ADPCM4, noise(500, 6));
    voc_put_repeat_end(file);
    voc_put_extended(file, voc_time_constant16_for(11025, 2), VOC_CODEC_PCM8, true);
    // The extended block before it supplies the rate, codec and channels, so the sound's own two
    // fields are left at 0.
    voc_put_sound(file, 0, 0, noise(2000, 7));
    voc_put_marker(file, 3);
    voc_put_sound_ext(file, 22050, 16, 1, VOC_CODEC_PCM16, noise(2 * 1500, 8));
    voc_put_end(file);
    return file;
}

// Closes the handle when a test returns early from an ASSERT, and takes a null one too. It must
// not be copied, as both copies would close the same handle.
struct VocHandle {
    trelk_voc* voc = nullptr;
    ~VocHandle() { trelk_voc_close(voc); }
};

struct Rendered {
    std::vector<int16_t> stereo;
    std::vector<trelk_voc_marker> markers;
    int32_t last = 0;  // the last call's result: 0 at the end, or a code
};

// The whole sound, `room` frames and `marker_room` markers at a time.
Rendered render(trelk_voc* voc, int32_t rate_hz, int flags, int32_t room = 4096, int32_t marker_room = 16,
                int card = TRELK_CARD_NONE) {
    Rendered result;
    // Beginning starts the sound from the top, so one handle can be rendered many times, whatever
    // was read from it before.
    EXPECT_EQ(trelk_voc_render_begin(voc, rate_hz, card, flags), TRELK_OK);
    std::vector<int16_t> out(2 * static_cast<size_t>(room));
    std::vector<trelk_voc_marker> markers(static_cast<size_t>(marker_room));
    // The bound keeps a sound that never ends from hanging the test; last then stays above 0,
    // which the callers' checks catch.
    for (int calls = 0; calls < 1000000; ++calls) {
        int32_t met = -1;
        result.last = trelk_voc_render(voc, out.data(), room, markers.data(), marker_room, &met);
        if (result.last < 0) break;
        result.markers.insert(result.markers.end(), markers.begin(), markers.begin() + met);
        // No frames alone is not the end: with little marker room, a call may hand over markers
        // without sound. Only a call that gives neither ends the loop.
        if (result.last == 0 && met == 0) break;
        result.stereo.insert(result.stereo.end(), out.begin(), out.begin() + 2 * result.last);
    }
    return result;
}

struct Samples {
    std::vector<int16_t> samples;
    std::vector<trelk_voc_pcm_format> formats;  // one for each call
    std::vector<int32_t> counts;
    int32_t last = 0;
};

// Counts in samples and not in frames as render() does: a stereo frame takes two places of the
// room, and last is added without doubling. It goes on from where the handle's reading stands.
Samples read_pcm(trelk_voc* voc, int32_t room = 1000) {
    Samples result;
    std::vector<int16_t> out(static_cast<size_t>(room));
    for (int calls = 0; calls < 1000000; ++calls) {
        trelk_voc_pcm_format format{};
        result.last = trelk_voc_read_pcm(voc, out.data(), room, &format);
        if (result.last <= 0) break;
        result.samples.insert(result.samples.end(), out.begin(), out.begin() + result.last);
        result.formats.push_back(format);
        result.counts.push_back(result.last);
    }
    return result;
}

std::vector<int16_t> without_leading_silence(const std::vector<int16_t>& stereo) {
    // Moves by pairs, so left and right stay in step; a frame with only one side at 0 already
    // counts as sound.
    size_t first = 0;
    while (first + 1 < stereo.size() && stereo[first] == 0 && stereo[first + 1] == 0) first += 2;
    return {stereo.begin() + static_cast<std::ptrdiff_t>(first), stereo.end()};
}

class VocApi : public ::testing::Test {
protected:
    void SetUp() override { dir_ = fixture_temp_dir(); }
    std::string write(const VocBytes& bytes, const char* name = "voice.voc") {
        const std::string path = dir_ + "/" + name;
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before its path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::string dir_;
};

// What SDL's disk driver wrote for the voice driver playing `path`.
std::vector<int16_t> played_by_voice_driver(const std::string& path, const std::string& output,
                                            uint32_t device_rate_hz) {
    // Both variables must be set before voice_init, since SDL looks at them when audio starts.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    // Reset first, so that settings from an earlier test do not linger and only the rate differs
    // from the defaults. They are reset again at the end for whatever runs next.
    voice_driver_seams() = VoiceDriverSeams{};
    voice_driver_seams().device_rate_hz = device_rate_hz;
    EXPECT_EQ(voice_init(16), 0);
    voice_set_speaker(1);
    const FileHandle handle = file_open(path.c_str(), 0);
    EXPECT_EQ(voice_start_file(handle), 0);
    // The driver plays on its own while this thread watches voice_status. The deadline turns a
    // sound that never ends into a failed comparison instead of a hang.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (voice_status.load() != 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the device runs on past the end
    // The order matters: the driver stops before its file is closed under it, and before its
    // output is read back.
    voice_terminate();
    file_close(handle);
    voice_driver_seams() = VoiceDriverSeams{};
    std::ifstream in(output, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return without_leading_silence(samples);
}

TEST_F(VocApi, RenderedAsThePlayerIsWhatTheVoiceDriverPlays) {
    struct Case {
        const char* name;
        VocBytes file;
        uint32_t rate_hz;
    } cases[] = {
        {"8-bit, silence, ADPCM repeat, stereo, 16-bit, resampled", mixed_voice(), 44100},
        {"8-bit at 22,050 Hz", voc_make_pcm8(11025, noise(4000, 3)), 22050},
    };
    for (const Case& c : cases) {
        const std::string path = write(c.file);
        const std::vector<int16_t> driver = played_by_voice_driver(path, dir_ + "/disk.raw", c.rate_hz);
        VocHandle handle;
        ASSERT_EQ(trelk_voc_open_path(path.c_str(), &handle.voc), TRELK_OK) << c.name;
        const Rendered ours = render(handle.voc, static_cast<int32_t>(c.rate_hz), TRELK_VOC_AS_PLAYER);
        ASSERT_EQ(ours.last, 0) << c.name;
        // The device may write silence before the sound starts, by an amount that depends on
        // timing, so both sides are lined up on their first frame that is not silent.
        const std::vector<int16_t> sound = without_leading_silence(ours.stereo);
        // Two empty results would compare as equal; this makes sure there is sound to compare.
        ASSERT_GT(sound.size(), 1000u) << c.name;
        // The driver falls to the middle after the last frame and runs on silent.
        ASSERT_GE(driver.size(), sound.size()) << c.name;
        // std::mismatch reads as many samples from driver as sound has, so the length check above
        // must come first.
        const auto differ = std::mismatch(sound.begin(), sound.end(), driver.begin());
        EXPECT_EQ(differ.first, sound.end()) << c.name << ": first difference at sample "
                                             << (differ.first - sound.begin()) << " of " << sound.size();
    }
}

TEST_F(VocApi, MarkersAndFramesAreTheSameHoweverLittleRoomEachCallHas) {
    const std::string path = write(mixed_voice());
    VocHandle handle;
    ASSERT_EQ(trelk_voc_open_path(path.c_str(), &handle.voc), TRELK_OK);
    const Rendered roomy = render(handle.voc, 44100, TRELK_VOC_AS_PLAYER | TRELK_VOC_FALL, 8192, 100);
    // Calls of 7 frames and a single marker split the sound at places unrelated to its blocks, so
    // state that a call failed to carry over would show as a difference.
    const Rendered tight = render(handle.voc, 44100, TRELK_VOC_AS_PLAYER | TRELK_VOC_FALL, 7, 1);
    ASSERT_EQ(roomy.last, 0);
    ASSERT_EQ(tight.last, 0);
    EXPECT_TRUE(roomy.stereo == tight.stereo);
    ASSERT_EQ(roomy.markers.size(), 3u);
    ASSERT_EQ(tight.markers.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(roomy.markers[i].value, i + 1);
        EXPECT_EQ(tight.markers[i].value, i + 1);
        // Frames are counted from the start of the sound and not of the call, or the two could not
        // agree.
        EXPECT_EQ(roomy.markers[i].frame, tight.markers[i].frame) << "marker " << i + 1;
    }
    // Marker 1 stands before the sound, after the rise alone; marker 2 after
    // the first sound and its silence; marker 3 near the end.
    EXPECT_LE(roomy.markers[0].frame, 44100u * 3 / 1000);
    EXPECT_LT(roomy.markers[0].frame, roomy.markers[1].frame);
    EXPECT_LT(roomy.markers[1].frame, roomy.markers[2].frame);
    EXPECT_LT(roomy.markers[2].frame, roomy.stereo.size() / 2);
}

TEST_F(VocApi, TheFilesOwnSamplesComeInPlayOrderWithTheirFormat) {
    const std::vector<uint8_t> pcm16 = noise(2 * 300, 11);
    const std::vector<uint8_t> pcm8 = noise(200, 12);
    VocBytes file = voc_file_header();
    voc_put_sound_ext(file, 22050, 16, 2, VOC_CODEC_PCM16, pcm16);
    voc_put_silence(file, 40, voc_time_constant_for(8000));
    voc_put_marker(file, 9);
    voc_put_repeat(file, 2);
    voc_put_sound(file, voc_time_constant_for(8000), VOC_CODEC_PCM8, pcm8);
    voc_put_repeat_end(file);
    voc_put_repeat(file, VOC_REPEAT_ENDLESS);
    voc_put_sound(file, voc_time_constant_for(8000), VOC_CODEC_PCM8, pcm8);
    voc_put_repeat_end(file);
    voc_put_end(file);

    std::vector<int16_t> want;
    // 16-bit samples are stored low byte first: the bytes 0x01, 0x80 make 0x8001, which is
    // -32,767.
    for (size_t i = 0; i + 1 < pcm16.size(); i += 2)
        want.push_back(static_cast<int16_t>(pcm16[i] | pcm16[i + 1] << 8));
    const int16_t last_left = want[want.size() - 2], last_right = want.back();
    // Silence holds the last frame, in its channels.
    for (int i = 0; i < 40; ++i) {
        want.push_back(last_left);
        want.push_back(last_right);
    }
    // Three plays of the repeat, and the endless one once.
    for (int play = 0; play < 4; ++play) {
        // 8-bit sound is unsigned around 128 and is spread over the 16-bit range: 255 becomes
        // 32,512 and 1 becomes -32,512.
        for (uint8_t v : pcm8) want.push_back(static_cast<int16_t>((v - 128) * 256));
    }

    VocHandle handle;
    ASSERT_EQ(trelk_voc_open_memory(file.data(), file.size(), &handle.voc), TRELK_OK);
    const Samples got = read_pcm(handle.voc, 64);
    EXPECT_EQ(got.last, 0);
    EXPECT_TRUE(got.samples == want) << got.samples.size() << " samples, wanted " << want.size();
    // Each call is of one format; runs of calls of the same format make the
    // stereo sound at 22,050 Hz, its silence at the silence's 8 kHz in the
    // sound's channels, then the mono sound at 8 kHz.
    struct Run {
        size_t samples;
        int channels;
        double rate_hz;
    };
    std::vector<Run> runs;
    for (size_t i = 0; i < got.formats.size(); ++i) {
        EXPECT_EQ(got.counts[i] % got.formats[i].channels, 0) << "call " << i;
        const trelk_voc_pcm_format& f = got.formats[i];
        // Starts a new run when the channels or the rate change. Rates less than 1 Hz apart count
        // as the same, since they are computed values.
        if (runs.empty() || runs.back().channels != f.channels ||
            std::abs(runs.back().rate_hz - f.rate_hz) > 1)
            runs.push_back({0, f.channels, f.rate_hz});
        runs.back().samples += static_cast<size_t>(got.counts[i]);
    }
    ASSERT_EQ(runs.size(), 3u);
    // Samples count each channel: the 600 bytes of 16-bit sound are 300, the 40 frames of silence
    // in stereo are 80, and four plays of 200 mono bytes are 800.
    const Run want_runs[] = {{300, 2, 22050}, {80, 2, 8000}, {800, 1, 8000}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(runs[i].samples, want_runs[i].samples) << "run " << i;
        EXPECT_EQ(runs[i].channels, want_runs[i].channels) << "run " << i;
        EXPECT_NEAR(runs[i].rate_hz, want_runs[i].rate_hz, 0.01 * want_runs[i].rate_hz) << "run " << i;
    }

    // Rendering between reads starts the samples over.
    const Rendered rendered = render(handle.voc, 8000, TRELK_VOC_ONCE);
    EXPECT_EQ(rendered.last, 0);
    EXPECT_TRUE(read_pcm(handle.voc, 64).samples == want);
}

TEST_F(VocApi, FactsAndBlocksAreThoseOfTheFileAsBuilt) {
    struct Expected {
        int type;
        uint64_t offset;
        double rate_hz;
        int channels;
        int64_t frames;
        int32_t repeat;
        uint16_t marker;
    };
    std::vector<Expected> expected;
    VocBytes file = voc_file_header(0x0114);
    // Must be called just before the block is put, because the file's size at that moment is the
    // block's offset. The 0 given for the offset is overwritten.
    const auto mark = [&](Expected e) {
        e.offset = file.size();
        expected.push_back(e);
    };
    mark({TRELK_VOC_TEXT, 0, 0, 0, 0, 0, 0});
    voc_put_text(file, "made here");
    mark({TRELK_VOC_SOUND_EXT, 0, 22050, 2, 1000, 0, 0});
    // 1,000 frames of two channels at two bytes each, hence 4 * 1,000 bytes.
    voc_put_sound_ext(file, 22050, 16, 2, VOC_CODEC_PCM16, noise(4 * 1000, 1));
    mark({TRELK_VOC_REPEAT, 0, 0, 0, 0, 3, 0});
    voc_put_repeat(file, 3);
    mark({TRELK_VOC_SILENCE, 0, 10000, 0, 250, 0, 0});
    voc_put_silence(file, 250, voc_time_constant_for(10000));
    mark({TRELK_VOC_REPEAT_END, 0, 0, 0, 0, 0, 0});
    voc_put_repeat_end(file);
    // 513 is 0x0201, two different bytes, so reading them in the wrong order would give 258.
    mark({TRELK_VOC_MARKER, 0, 0, 0, 0, 0, 513});
    voc_put_marker(file, 513);
    // An endless repeat is reported as -1, while a counted one keeps its number of further plays.
    mark({TRELK_VOC_REPEAT, 0, 0, 0, 0, -1, 0});
    voc_put_repeat(file, VOC_REPEAT_ENDLESS);
    mark({TRELK_VOC_SOUND, 0, 8000, 1, 400, 0, 0});
    voc_put_sound(file, voc_time_constant_for(8000), VOC_CODEC_PCM8, noise(400, 2));
    mark({TRELK_VOC_REPEAT_END, 0, 0, 0, 0, 0, 0});
    voc_put_repeat_end(file);
    mark({TRELK_VOC_END, 0, 0, 0, 0, 0, 0});
    voc_put_end(file);

    VocHandle handle;
    ASSERT_EQ(trelk_voc_open_memory(file.data(), file.size(), &handle.voc), TRELK_OK);
    trelk_voc_info info{};
    ASSERT_EQ(trelk_voc_get_info(handle.voc, &info), TRELK_OK);
    EXPECT_EQ(info.version, 0x0114);
    EXPECT_EQ(info.block_count, static_cast<int32_t>(expected.size()));
    // Rate and channels are those of the first sound; the later one is mono at 8,000 Hz.
    EXPECT_EQ(info.sample_rate, 22050);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.endless, 1);
    // 1000 frames at 22,050 Hz, four plays of 25 ms of silence, the endless
    // repeat's 50 ms once.
    EXPECT_NEAR(info.seconds, 1000 / 22050.0 + 4 * 0.025 + 0.05, 1e-3);
    for (size_t i = 0; i < expected.size(); ++i) {
        const Expected& e = expected[i];
        trelk_voc_block block{};
        ASSERT_EQ(trelk_voc_get_block(handle.voc, static_cast<int32_t>(i), &block), TRELK_OK);
        EXPECT_EQ(block.type, e.type) << "block " << i;
        EXPECT_EQ(block.offset, e.offset) << "block " << i;
        const uint64_t next = i + 1 < expected.size() ? expected[i + 1].offset : file.size();
        // A block's length leaves out the 4 bytes of type and size in front of its data, so it is
        // the distance to the next block less 4. The end block is a lone type byte without a size,
        // and its length is 0.
        EXPECT_EQ(block.length, e.type == TRELK_VOC_END ? 0 : next - e.offset - 4) << "block " << i;
        // The tolerance is a share of the rate, so blocks without a rate must report exactly 0,
        // while a time constant may be a little off the rate asked for.
        EXPECT_NEAR(block.rate_hz, e.rate_hz, 0.01 * e.rate_hz) << "block " << i;
        EXPECT_EQ(block.channels, e.channels) << "block " << i;
        EXPECT_EQ(block.frames, e.frames) << "block " << i;
        EXPECT_EQ(block.plays, e.frames > 0 ? 1 : 0) << "block " << i;
        EXPECT_EQ(block.repeat, e.repeat) << "block " << i;
        EXPECT_EQ(block.marker, e.marker) << "block " << i;
    }
    trelk_voc_block block{};
    EXPECT_EQ(trelk_voc_get_block(handle.voc, info.block_count, &block), TRELK_ERR_ARGUMENT);
    EXPECT_EQ(trelk_voc_get_block(handle.voc, -1, &block), TRELK_ERR_ARGUMENT);
}

TEST_F(VocApi, PathMemoryAndReaderOpensAgree) {
    const VocBytes file = mixed_voice();
    const std::string path = write(file);
    PieceReader reader{&file, 7};
    VocHandle by_path, in_memory, by_reader;
    ASSERT_EQ(trelk_voc_open_path(path.c_str(), &by_path.voc), TRELK_OK);
    ASSERT_EQ(trelk_voc_open_memory(file.data(), file.size(), &in_memory.voc), TRELK_OK);
    ASSERT_EQ(trelk_voc_open_reader(PieceReader::read, &reader, file.size(), &by_reader.voc), TRELK_OK);
    trelk_voc_info want{};
    ASSERT_EQ(trelk_voc_get_info(by_path.voc, &want), TRELK_OK);
    const Rendered want_sound = render(by_path.voc, 48000, TRELK_VOC_AS_PLAYER, 4096, 16, TRELK_CARD_SB2);
    const Samples want_samples = read_pcm(by_path.voc);
    // The plain sounds give 3,000 + 2,000 + 1,500 samples and the silence 500, which is 7,000;
    // passing 9,000 takes the plays of the ADPCM repeat as well.
    ASSERT_GT(want_samples.samples.size(), 9000u);
    for (trelk_voc* other : {in_memory.voc, by_reader.voc}) {
        trelk_voc_info info{};
        ASSERT_EQ(trelk_voc_get_info(other, &info), TRELK_OK);
        EXPECT_EQ(std::memcmp(&info, &want, sizeof info), 0);
        // The same order of rendering and then reading as for the path handle, with the card's
        // filter on, so its state is compared too.
        EXPECT_TRUE(render(other, 48000, TRELK_VOC_AS_PLAYER, 4096, 16, TRELK_CARD_SB2).stereo ==
                    want_sound.stereo);
        EXPECT_TRUE(read_pcm(other).samples == want_samples.samples);
    }
}

TEST_F(VocApi, HostileBytesGiveCodesNeverACrash) {
    const VocBytes good = mixed_voice();
    std::mt19937 random(77);
    std::vector<VocBytes> files;
    // Cuts start at 0 and go up by 37, so the list has an empty file, a part of the header, and
    // blocks broken off at many places.
    for (size_t cut = 0; cut < good.size(); cut += 37) files.emplace_back(good.begin(), good.begin() + cut);
    for (int i = 0; i < 150; ++i) {
        VocBytes bad = good;
        for (int flips = 0; flips < 8; ++flips) bad[random() % bad.size()] = static_cast<uint8_t>(random());
        // The header stays whole in most, so the blocks are what is hostile.
        if (i % 3 != 0) std::copy(good.begin(), good.begin() + VOC_HEADER_BYTES, bad.begin());
        files.push_back(bad);
    }
    int opened = 0;
    for (const VocBytes& bytes : files) {
        VocHandle handle;
        const int result = trelk_voc_open_memory(bytes.data(), bytes.size(), &handle.voc);
        // Only these two codes are right for bytes in memory; an open that succeeds must then
        // serve the calls below without an error code.
        ASSERT_TRUE(result == TRELK_OK || result == TRELK_ERR_NOT_VOC) << result;
        if (result != TRELK_OK) {
            EXPECT_EQ(handle.voc, nullptr);
            continue;
        }
        ++opened;
        trelk_voc_info info{};
        ASSERT_EQ(trelk_voc_get_info(handle.voc, &info), TRELK_OK);
        for (int32_t i = 0; i < info.block_count; ++i) {
            trelk_voc_block block{};
            ASSERT_EQ(trelk_voc_get_block(handle.voc, i, &block), TRELK_OK);
        }
        // A mutated repeat may play for ages: a bounded stretch is enough.
        ASSERT_EQ(trelk_voc_render_begin(handle.voc, 44100, TRELK_CARD_SB1, TRELK_VOC_ONCE), TRELK_OK);
        int16_t out[2 * 4096];
        trelk_voc_marker markers[4];
        int32_t met = 0;
        // 200 calls of 4,096 frames are at most 819,200 frames, about 18.6 seconds of sound.
        for (int calls = 0; calls < 200; ++calls) {
            const int32_t got = trelk_voc_render(handle.voc, out, 4096, markers, 4, &met);
            ASSERT_GE(got, 0);
            if (got == 0 && met == 0) break;
        }
        int16_t samples[4096];
        for (int calls = 0; calls < 200; ++calls) {
            const int32_t got = trelk_voc_read_pcm(handle.voc, samples, 4096, nullptr);
            ASSERT_GE(got, 0);
            if (got == 0) break;
        }
    }
    // Had open refused nearly all the files, the loop above would have checked next to nothing.
    EXPECT_GT(opened, 100);

    // A failed open leaves no handle behind, whatever the pointer held.
    VocHandle kept;
    ASSERT_EQ(trelk_voc_open_memory(good.data(), good.size(), &kept.voc), TRELK_OK);
    // A second pointer to a live handle: the failed opens must set this one to null, while kept
    // still owns the handle and closes it.
    trelk_voc* voc = kept.voc;
    const std::string missing = dir_ + "/missing.voc";
    EXPECT_EQ(trelk_voc_open_path(missing.c_str(), &voc), TRELK_ERR_NO_FILE);
    EXPECT_EQ(voc, nullptr);
    const std::string text = write(VocBytes{'n', 'o', 't', ' ', 'a', ' ', 'v', 'o', 'c', 'e'}, "text.voc");
    EXPECT_EQ(trelk_voc_open_path(text.c_str(), &voc), TRELK_ERR_NOT_VOC);
    // Bytes that cannot be fetched are told apart from bytes that are not a voice file.
    PieceReader failing{&good, 4096, 100};
    EXPECT_EQ(trelk_voc_open_reader(PieceReader::read, &failing, good.size(), &voc), TRELK_ERR_READ);
    EXPECT_EQ(voc, nullptr);
}

TEST_F(VocApi, CallsOutOfOrderOrWithBadArgumentsGiveCodes) {
    const VocBytes file = mixed_voice();
    VocHandle handle;
    ASSERT_EQ(trelk_voc_open_memory(file.data(), file.size(), &handle.voc), TRELK_OK);
    int16_t out[2 * 64];
    trelk_voc_marker markers[2];
    int32_t met = -1;
    EXPECT_EQ(trelk_voc_render(handle.voc, out, 64, markers, 2, &met), TRELK_ERR_STATE);
    // The count is set to 0 even when the call fails, so a caller that reads it regardless finds
    // no markers.
    EXPECT_EQ(met, 0);
    // Reading samples is not rendering: rendering still needs its start.
    EXPECT_GT(trelk_voc_read_pcm(handle.voc, out, 64, nullptr), 0);
    EXPECT_EQ(trelk_voc_render(handle.voc, out, 64, nullptr, 0, nullptr), TRELK_ERR_STATE);

    // The first two are rates just outside round limits: 7,999 is refused here, while 8,000 is
    // accepted below. The others have a card below or above the known ones, and a flag value that
    // is not taken.
    struct Begin {
        int32_t rate_hz;
        int card;
        int flags;
    } bad_begins[] = {{7999, TRELK_CARD_NONE, 0},
                      {192001, TRELK_CARD_NONE, 0},
                      {44100, -1, 0},
                      {44100, TRELK_CARD_SBPRO + 1, 0},
                      {44100, TRELK_CARD_NONE, 8}};
    for (const Begin& b : bad_begins) {
        EXPECT_EQ(trelk_voc_render_begin(handle.voc, b.rate_hz, b.card, b.flags), TRELK_ERR_ARGUMENT)
            << b.rate_hz;
    }
    EXPECT_EQ(trelk_voc_render_begin(nullptr, 44100, TRELK_CARD_NONE, 0), TRELK_ERR_ARGUMENT);
    ASSERT_EQ(trelk_voc_render_begin(handle.voc, 8000, TRELK_CARD_SBPRO, TRELK_VOC_FALL), TRELK_OK);
    EXPECT_EQ(trelk_voc_render(handle.voc, nullptr, 64, nullptr, 0, nullptr), TRELK_ERR_ARGUMENT);
    EXPECT_EQ(trelk_voc_render(handle.voc, out, 0, nullptr, 0, nullptr), TRELK_ERR_ARGUMENT);
    // Marker room of 0 is refused with an array but fine with a null one, as the next call shows.
    // That call also shows that refused calls leave the rendering able to go on.
    EXPECT_EQ(trelk_voc_render(handle.voc, out, 64, markers, 0, nullptr), TRELK_ERR_ARGUMENT);
    EXPECT_GT(trelk_voc_render(handle.voc, out, 64, nullptr, 0, nullptr), 0);
    // 15 samples are too little room for a read, though the buffer itself is large enough.
    EXPECT_EQ(trelk_voc_read_pcm(handle.voc, out, 15, nullptr), TRELK_ERR_ARGUMENT);

    trelk_voc_info info{};
    EXPECT_EQ(trelk_voc_get_info(nullptr, &info), TRELK_ERR_ARGUMENT);
    EXPECT_EQ(trelk_voc_get_info(handle.voc, nullptr), TRELK_ERR_ARGUMENT);
    EXPECT_EQ(trelk_voc_open_memory(file.data(), file.size(), nullptr), TRELK_ERR_ARGUMENT);
    // Starts as a copy of a live pointer, so that the null check shows the open cleared it; the
    // handle itself is still closed by its owner.
    trelk_voc* none = handle.voc;
    EXPECT_EQ(trelk_voc_open_reader(nullptr, nullptr, 10, &none), TRELK_ERR_ARGUMENT);
    EXPECT_EQ(none, nullptr);
    trelk_voc_close(nullptr);
}

}  // namespace
