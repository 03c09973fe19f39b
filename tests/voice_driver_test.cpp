// SPDX-License-Identifier: MIT
// The voice driver through SDL's dummy and disk audio drivers: error codes,
// the status word over a whole play, markers, stopping, and the disk
// driver's file holding exactly the decoded sound at the device's rate.
#include "platform/voice/voice_driver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "pcsvc/file_services.h"
#include "pcsvc/voice_kit.h"
#include "platform/voice/detail/voice_dos_error.h"
#include "platform/voice/voice_testing.h"
#include "tests/temp_dir.h"
#include "voc/voc_format.h"
#include "voc/voc_resample.h"
#include "voc/voc_stream.h"
#include "voc/voc_write.h"

namespace {

using Clock = std::chrono::steady_clock;

class VoiceDriver : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fixture_temp_dir();
        voice_driver_seams() = VoiceDriverSeams{};
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    void TearDown() override {
        voice_terminate();
        if (handle_ != 0) file_close(handle_);
        voice_driver_seams() = VoiceDriverSeams{};
    }

    // Writes the file and opens it as the front end does.
    FileHandle open_voc(const VocBytes& bytes, const char* name = "voice.voc") {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        handle_ = file_open(path.c_str(), 0);
        EXPECT_NE(handle_, 0);
        return handle_;
    }

    // Polls the status until it is 0, keeping each change; gives up after `limit`.
    std::vector<uint16_t> follow_status(std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
        std::vector<uint16_t> seen = {voice_status.load()};
        const auto until = Clock::now() + limit;
        while (seen.back() != 0 && Clock::now() < until) {
            const uint16_t now = voice_status.load();
            if (now != seen.back()) seen.push_back(now);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return seen;
    }

    std::string dir_;
    FileHandle handle_ = 0;
};

// The rise from the middle ahead of the sound, in frames of the device.
double ramp_frames() {
    return voice_driver_times().device_rate_hz * VOICE_START_RAMP_MS / 1000;
}

std::vector<uint8_t> noise8(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random() | 1);  // never the 0x80 mid level... nor 0
    return bytes;
}

VocBytes endless_voice() {
    VocBytes file = voc_file_header();
    voc_put_repeat(file, VOC_REPEAT_ENDLESS);
    voc_put_sound(file, 0xA5, VOC_CODEC_PCM8, noise8(2000, 1));
    voc_put_repeat_end(file);
    voc_put_end(file);
    return file;
}

TEST_F(VoiceDriver, BufferSizeUnitsAndNoMemory) {
    struct Case {
        uint16_t units;
        int32_t bytes_needed;
    } cases[] = {{0, 8 * 4096},   {1, 4096},       {16, 16 * 4096},
                 {32, 32 * 4096}, {33, 32 * 4096}, {0xFFFF, 32 * 4096}};
    for (const Case& c : cases) {
        voice_driver_seams().buffer_bytes_max = c.bytes_needed;
        EXPECT_EQ(voice_init(c.units), 0) << c.units;
        voice_terminate();
        voice_driver_seams().buffer_bytes_max = c.bytes_needed - 1;
        EXPECT_EQ(voice_init(c.units), VOICE_ERR_NO_MEMORY) << c.units;
        EXPECT_EQ(voice_driver_error(), VOICE_ERR_NO_MEMORY);
        EXPECT_EQ(voice_dos_error(), DOS_ERROR_NO_MEMORY);
        voice_terminate();  // safe after a failed init
    }
}

TEST_F(VoiceDriver, StartRefusesBadHandlesAndHeadersWithTheirCodes) {
    ASSERT_EQ(voice_init(16), 0);
    VocBytes bad_check = voc_make_pcm8(8000, noise8(100, 2));
    bad_check[24] ^= 1;
    VocBytes bad_signature = voc_make_pcm8(8000, noise8(100, 2));
    bad_signature[0] = 'c';
    struct Case {
        const char* name;
        VocBytes file;
        uint16_t error;
    } cases[] = {
        {"check word", bad_check, VOICE_ERR_HEADER},
        {"signature", bad_signature, VOICE_ERR_HEADER},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(voice_start_file(open_voc(c.file)), c.error) << c.name;
        EXPECT_EQ(voice_driver_error(), c.error) << c.name;
        EXPECT_EQ(voice_dos_error(), 0) << c.name;
        EXPECT_EQ(voice_status.load(), 0) << c.name;
        file_close(handle_);
        handle_ = 0;
    }

    // Handles below 5 are DOS's own devices, never a file's.
    const auto above_devices = [](int descriptor) {
        const int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, 5);
        close(descriptor);
        return moved;
    };
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    for (int& end : pipe_ends) end = above_devices(end);
    const int write_only = above_devices(open((dir_ + "/w.voc").c_str(), O_WRONLY | O_CREAT, 0644));
    const int directory = above_devices(open(dir_.c_str(), O_RDONLY | O_DIRECTORY));
    struct HandleCase {
        const char* name;
        int descriptor;
        uint16_t error;
        uint16_t dos_error;
    } handles[] = {
        {"pipe cannot seek", pipe_ends[0], VOICE_ERR_SEEK, DOS_ERROR_SEEK},
        {"open for writing only", write_only, VOICE_ERR_READ, DOS_ERROR_ACCESS_DENIED},
        {"a directory", directory, VOICE_ERR_READ, DOS_ERROR_ACCESS_DENIED},
        {"a closed handle", 250, VOICE_ERR_READ, DOS_ERROR_INVALID_HANDLE},
    };
    for (const HandleCase& c : handles) {
        EXPECT_EQ(voice_start_file(static_cast<FileHandle>(c.descriptor)), c.error) << c.name;
        EXPECT_EQ(voice_driver_error(), c.error) << c.name;
        EXPECT_EQ(voice_dos_error(), c.dos_error) << c.name;
        EXPECT_EQ(voice_status.load(), 0) << c.name;
    }
    for (int descriptor : {pipe_ends[0], pipe_ends[1], write_only, directory}) close(descriptor);
}

TEST_F(VoiceDriver, FileShorterThan32BytesStartsWithStatusLeftZero) {
    ASSERT_EQ(voice_init(16), 0);
    VocBytes file = voc_make_pcm8(8000, noise8(100, 2));
    file.resize(31);
    EXPECT_EQ(voice_start_file(open_voc(file)), 0);
    EXPECT_EQ(voice_status.load(), 0);
}

TEST_F(VoiceDriver, StartWithoutInitAndWhileRunning) {
    EXPECT_EQ(voice_start_file(open_voc(endless_voice())), VOICE_ERR_NO_MEMORY);
    ASSERT_EQ(voice_init(16), 0);
    ASSERT_EQ(voice_start_file(handle_), 0);
    EXPECT_EQ(voice_status.load(), 0xFFFF);
    EXPECT_EQ(voice_start_file(handle_), VOICE_ERR_BUSY);
    EXPECT_EQ(voice_driver_error(), VOICE_ERR_BUSY);
    EXPECT_EQ(voice_dos_error(), 0);
    EXPECT_EQ(voice_status.load(), 0xFFFF);  // the voice already running goes on
}

TEST_F(VoiceDriver, StatusRunsThroughMarkersToZeroAtTheEnd) {
    ASSERT_EQ(voice_init(16), 0);
    // Every marker stands 50 ms of sound after the one before, so that each
    // shows; markers at one place replace each other within one callback.
    const std::vector<uint8_t> tc_a5_50ms = noise8(550, 3);
    VocBytes file = voc_file_header();
    voc_put_sound(file, 0xA5, VOC_CODEC_PCM8, tc_a5_50ms);
    voc_put_marker(file, 0x0101);
    voc_put_silence(file, 550, 0xA5);
    voc_put_repeat(file, 1);
    voc_put_marker(file, 0x0303);
    voc_put_sound_ext(file, 8000, 16, 1, VOC_CODEC_PCM16, std::vector<uint8_t>(800, 0x11));
    voc_put_marker(file, 0x0333);
    voc_put_sound(file, 0xA5, VOC_CODEC_PCM8, tc_a5_50ms);
    voc_put_repeat_end(file);
    voc_put_marker(file, 0x0404);
    voc_put_sound(file, 0xA5, VOC_CODEC_PCM8, tc_a5_50ms);
    voc_put_end(file);
    const auto started = Clock::now();
    ASSERT_EQ(voice_start_file(open_voc(file)), 0);
    const std::vector<uint16_t> seen = follow_status();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    EXPECT_EQ(seen, (std::vector<uint16_t>{0xFFFF, 0x0101, 0x0303, 0x0333, 0x0303, 0x0333, 0x0404, 0}))
        << ::testing::PrintToString(seen);
    const double sound_seconds = 5 * 550 * 91e-6 + 2 * 0.05;
    EXPECT_GT(seconds, sound_seconds - 0.03) << "cannot be over sooner";
    const VoiceDriverTimes times = voice_driver_times();
    EXPECT_NEAR(static_cast<double>(times.frames_handed),
                sound_seconds * times.device_rate_hz + ramp_frames(), 2.0);
}

// More markers in a row than the driver queues at once, at one place or a
// few samples apart: the voice still plays to its end, and the last marker
// is what the status shows before it falls to 0.
TEST_F(VoiceDriver, LongRunsOfMarkersPlayThrough) {
    constexpr uint16_t MARKERS = 600;
    VocBytes together = voc_file_header();
    voc_put_sound(together, 0xA5, VOC_CODEC_PCM8, noise8(2000, 10));
    for (uint16_t i = 1; i <= MARKERS; ++i) voc_put_marker(together, i);
    voc_put_sound(together, 0xA5, VOC_CODEC_PCM8, noise8(2000, 11));
    voc_put_end(together);
    VocBytes apart = voc_file_header();
    for (uint16_t i = 1; i <= MARKERS; ++i) {
        voc_put_sound(apart, 0xA5, VOC_CODEC_PCM8, noise8(1, i));
        voc_put_marker(apart, i);
    }
    voc_put_sound(apart, 0xA5, VOC_CODEC_PCM8, noise8(2000, 11));
    voc_put_end(apart);
    const struct {
        const char* name;
        const VocBytes& file;
    } cases[] = {{"at one place", together}, {"one sample apart", apart}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(voice_init(16), 0);
        ASSERT_EQ(voice_start_file(open_voc(c.file)), 0);
        const std::vector<uint16_t> seen = follow_status();
        ASSERT_GE(seen.size(), 2u);
        EXPECT_EQ(seen.back(), 0) << "the voice never ended";
        EXPECT_EQ(seen[seen.size() - 2], MARKERS) << ::testing::PrintToString(seen);
        voice_terminate();
        file_close(handle_);
        handle_ = 0;
    }
}

TEST_F(VoiceDriver, StopOutputDropsStatusAtOnceAndTerminateFollows) {
    ASSERT_EQ(voice_init(8), 0);
    ASSERT_EQ(voice_start_file(open_voc(endless_voice())), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_NE(voice_status.load(), 0);
    voice_stop_output();
    EXPECT_EQ(voice_status.load(), 0);
    // A stopped voice can be started again (from a handle at the file's start).
    file_close(handle_);
    ASSERT_EQ(voice_start_file(open_voc(endless_voice())), 0);
    EXPECT_EQ(voice_status.load(), 0xFFFF);
    voice_terminate();
    EXPECT_EQ(voice_status.load(), 0);
    voice_terminate();
}

// A device that stops asking for sound mid-play (a stopped sound server)
// ends the voice anyway: not before the sound queued for it could have
// played plus the driver's margin of a second, and soon after that, also
// for a voice that would repeat for ever. The status falls to 0 as at an
// ordinary end, with no driver error.
TEST_F(VoiceDriver, DeviceThatStopsAskingEndsTheVoiceInBoundedTime) {
    constexpr double STALL_AT_SECONDS = 0.2;
    VocBytes one_second = voc_file_header();
    voc_put_sound(one_second, 0xA5, VOC_CODEC_PCM8, noise8(11000, 12));
    voc_put_end(one_second);
    const struct {
        const char* name;
        VocBytes file;
    } cases[] = {{"one second", one_second}, {"endless", endless_voice()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        voice_driver_seams().stall_after_frames = static_cast<uint64_t>(STALL_AT_SECONDS * 44100);
        ASSERT_EQ(voice_init(16), 0);
        const auto started = Clock::now();
        ASSERT_EQ(voice_start_file(open_voc(c.file)), 0);
        const std::vector<uint16_t> seen = follow_status(std::chrono::milliseconds(10000));
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        EXPECT_EQ(seen.back(), 0) << "the voice never ended";
        EXPECT_EQ(voice_driver_error(), 0);
        EXPECT_LE(voice_driver_times().frames_handed, voice_driver_seams().stall_after_frames + 1024);
        // The device got 0.2 s; at most a ring of sound (0.74 s) and the
        // silence after it were queued beyond that.
        EXPECT_GE(seconds, STALL_AT_SECONDS + 1.0) << "ended within the margin";
        EXPECT_LE(seconds, STALL_AT_SECONDS + 0.75 + 1.0 + 1.0) << "a loaded machine may add up to a second";
        const auto terminating = Clock::now();
        voice_terminate();
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - terminating).count(), 1.0);
        file_close(handle_);
        handle_ = 0;
    }
}

TEST_F(VoiceDriver, PlaysOnAfterTheFrontEndClosedItsHandle) {
    ASSERT_EQ(voice_init(1), 0);  // a 4 KB buffer: the file is read in many pieces
    const VocBytes file = voc_make_pcm8(22222, noise8(9000, 4));
    ASSERT_EQ(voice_start_file(open_voc(file)), 0);
    file_close(handle_);
    handle_ = 0;
    EXPECT_EQ(follow_status().back(), 0);
    const VoiceDriverTimes times = voice_driver_times();
    EXPECT_NEAR(static_cast<double>(times.frames_handed),
                9000.0 * 45 / 1000000 * times.device_rate_hz + ramp_frames(), 1.0);
    EXPECT_EQ(voice_driver_error(), 0);
}

// A voice read through /proc/self/mem from memory whose first `readable`
// bytes are followed by a page that cannot be read (a shared mapping of an
// empty file, which stays mapped so nothing else can land there): reads up
// to that point work, any read reaching past it fails with EIO.
class FailingMemoryVoice {
public:
    FailingMemoryVoice(const VocBytes& file, size_t readable) {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        size_ = (readable + page_ - 1) / page_ * page_ + page_;
        void* area = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (area == MAP_FAILED) return;
        area_ = static_cast<uint8_t*>(area);
        const int empty = memfd_create("empty", MFD_CLOEXEC);
        if (empty < 0) return;
        void* guard = mmap(area_ + size_ - page_, page_, PROT_READ, MAP_SHARED | MAP_FIXED, empty, 0);
        close(empty);
        if (guard == MAP_FAILED) return;
        uint8_t* start = area_ + size_ - page_ - readable;
        std::memcpy(start, file.data(), std::min(readable, file.size()));
        const int memory = open("/proc/self/mem", O_RDONLY);
        if (memory < 0) return;
        handle_ = fcntl(memory, F_DUPFD, 5);
        close(memory);
        const auto at = static_cast<off_t>(reinterpret_cast<uintptr_t>(start));
        if (handle_ >= 0 && lseek(handle_, at, SEEK_SET) != at) handle_ = -1;
    }
    ~FailingMemoryVoice() {
        if (handle_ >= 0) close(handle_);
        if (area_ != nullptr) munmap(area_, size_);
    }
    FailingMemoryVoice(const FailingMemoryVoice&) = delete;
    FailingMemoryVoice& operator=(const FailingMemoryVoice&) = delete;
    FileHandle handle() const { return handle_ >= 0 ? static_cast<FileHandle>(handle_) : 0; }

private:
    size_t page_ = 0;
    size_t size_ = 0;
    uint8_t* area_ = nullptr;
    int handle_ = -1;
};

// A read that fails once output runs ends the voice with the read error
// and its DOS code, and the status stays 0, whatever marker was queued.
TEST_F(VoiceDriver, ReadFailingInTheBackgroundEndsOutputWithItsCodes) {
    // 43.5 kHz sound for an 8 kHz device: a 4 KB buffer fill gives fewer
    // frames than output waits for before it begins.
    VocBytes marked = voc_file_header();
    voc_put_marker(marked, 0x1234);
    voc_put_sound(marked, 233, VOC_CODEC_PCM8, noise8(20000, 9));
    voc_put_end(marked);
    struct Case {
        const char* name;
        VocBytes file;
        size_t readable;
        uint16_t buffer_units;
    } const cases[] = {
        {"the first buffer fill fails", voc_make_pcm8(8000, noise8(1000, 8)), 500, 16},
        // The first fill holds the marker and the start of the sound, the
        // second fails before output has begun: the marker stays unshown.
        {"a later fill fails after a marker", marked, 26 + 6 + 6 + 4096, 1},
    };
    voice_driver_seams().device_rate_hz = 8000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FailingMemoryVoice voice(c.file, c.readable);
        ASSERT_NE(voice.handle(), 0);
        ASSERT_EQ(voice_init(c.buffer_units), 0);
        ASSERT_EQ(voice_start_file(voice.handle()), 0);
        const std::vector<uint16_t> seen = follow_status(std::chrono::milliseconds(1000));
        EXPECT_EQ(seen.front(), 0xFFFF);
        EXPECT_EQ(seen.back(), 0) << ::testing::PrintToString(seen);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(voice_status.load(), 0) << "the status rose again after the failure";
        EXPECT_EQ(voice_driver_error(), VOICE_ERR_READ);
        EXPECT_EQ(voice_dos_error(), DOS_ERROR_READ_FAULT);
        EXPECT_EQ(voice_driver_times().frames_handed, 0u);
        voice_terminate();
    }
}

TEST_F(VoiceDriver, CardDetectionAndInterruptScan) {
    EXPECT_EQ(sb_detect_card() & SB_FOUND_DSP, SB_FOUND_DSP);
    EXPECT_EQ(sb_find_irq(), 5);
    EXPECT_EQ(sb_irq, 5);
    voice_driver_seams().deaf_device = true;
    const auto started = Clock::now();
    EXPECT_EQ(sb_find_irq(), 0);
    EXPECT_EQ(sb_irq, 0);
    EXPECT_GE(std::chrono::duration<double>(Clock::now() - started).count(), 0.9);
}

// The sound servers' client settings trelk puts in place: SDL's PipeWire
// output gets the real-time client configuration, so that its stream is
// processed on a real-time thread, and PulseAudio clients a 50 ms buffer
// target; a value the user set stays.
TEST_F(VoiceDriver, SoundServerSettingsAreSetUnlessTheUserChoseThem) {
    struct Case {
        const char* variable;
        const char* user_choice;  // null: unset
        const char* expected;
    };
    const Case cases[] = {{"PIPEWIRE_CONFIG_NAME", nullptr, "client-rt.conf"},
                          {"PIPEWIRE_CONFIG_NAME", "my-client.conf", "my-client.conf"},
                          {"PULSE_LATENCY_MSEC", nullptr, "50"},
                          {"PULSE_LATENCY_MSEC", "80", "80"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.expected);
        if (c.user_choice == nullptr) {
            unsetenv(c.variable);
        } else {
            setenv(c.variable, c.user_choice, 1);
        }
        EXPECT_EQ(sb_detect_card() & SB_FOUND_DSP, SB_FOUND_DSP);
        const char* seen = std::getenv(c.variable);
        ASSERT_NE(seen, nullptr);
        EXPECT_STREQ(seen, c.expected);
        voice_terminate();
        unsetenv(c.variable);
    }
}

TEST_F(VoiceDriver, NoAudioDriverMeansNoCard) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_EQ(sb_detect_card() & SB_FOUND_DSP, 0);
    EXPECT_EQ(sb_find_irq(), 0);
    EXPECT_EQ(voice_init(16), VOICE_ERR_NO_MEMORY);
}

// What the disk driver wrote: stereo 16-bit frames, from the first sound on.
std::vector<int16_t> disk_sound(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    // The device ran silent before the voice began.
    size_t first = 0;
    while (first + 1 < samples.size() && samples[first] == 0 && samples[first + 1] == 0) first += 2;
    return {samples.begin() + static_cast<std::ptrdiff_t>(first), samples.end()};
}

// The file's sound decoded and resampled in memory, as stereo frames.
std::vector<int16_t> expected_sound(const VocBytes& file, uint32_t rate_hz) {
    VocMemory memory{file.data(), static_cast<int64_t>(file.size())};
    std::vector<uint8_t> window(4096);
    VocStream stream;
    voc_stream_begin(stream, voc_memory_source(memory), window.data(), 4096, VOC_HEADER_BYTES, false);
    VocResampler resampler;
    voc_resample_begin(resampler, rate_hz);
    std::vector<int16_t> samples(1024), out(2 * 8192), all;
    VocPiece piece;
    for (;;) {
        const VocPieceKind kind = voc_stream_next(stream, samples.data(), 1024, piece);
        if (kind == VOC_PIECE_END) break;
        if (kind != VOC_PIECE_SOUND && kind != VOC_PIECE_SILENCE) continue;
        const int16_t* in = kind == VOC_PIECE_SOUND ? samples.data() : nullptr;
        for (int32_t left = piece.frames; left > 0;) {
            int32_t consumed = 0;
            const int32_t written =
                voc_resample(resampler, in, left, piece.channels, piece.rate, out.data(), 8192, consumed);
            all.insert(all.end(), out.begin(), out.begin() + 2 * written);
            left -= consumed;
            if (in != nullptr) in += consumed * piece.channels;
        }
    }
    for (int32_t written = 8192; written == 8192;) {
        written = voc_resample_finish(resampler, out.data(), 8192);
        all.insert(all.end(), out.begin(), out.begin() + 2 * written);
    }
    voc_resample_end(resampler);
    return all;
}

TEST_F(VoiceDriver, DiskOutputHoldsExactlyTheDecodedSound) {
    constexpr size_t FALL_FRAMES = 128;  // full scale to the middle
    struct Case {
        const char* name;
        uint32_t device_rate_hz;
        VocBytes file;
        bool speaker;
    } cases[] = {
        {"16-bit at the device's rate", 22050, {}, true},
        {"8-bit, silence, repeat, stereo, resampled", 44100, {}, true},
        {"speaker off", 22050, {}, false},
    };
    std::mt19937 random(9);
    std::vector<uint8_t> pcm16(2 * 6000);
    for (uint8_t& b : pcm16) b = static_cast<uint8_t>(random() | 1);
    cases[0].file = voc_file_header();
    voc_put_sound_ext(cases[0].file, 22050, 16, 1, VOC_CODEC_PCM16, pcm16);
    cases[1].file = voc_file_header();
    voc_put_sound(cases[1].file, 0xA5, VOC_CODEC_PCM8, noise8(3000, 5));
    voc_put_silence(cases[1].file, 500, 0xD3);
    voc_put_repeat(cases[1].file, 2);
    voc_put_sound(cases[1].file, 0xA5, VOC_CODEC_ADPCM4, noise8(500, 6));
    voc_put_repeat_end(cases[1].file);
    voc_put_extended(cases[1].file, voc_time_constant16_for(11025, 2), VOC_CODEC_PCM8, true);
    voc_put_sound(cases[1].file, 0, 0, noise8(2000, 7));
    voc_put_end(cases[1].file);
    cases[2].file = cases[0].file;

    for (const Case& c : cases) {
        const std::string output = dir_ + "/disk.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
        voice_driver_seams().device_rate_hz = c.device_rate_hz;
        ASSERT_EQ(voice_init(16), 0) << c.name;
        voice_set_speaker(c.speaker ? 1 : 0);
        ASSERT_EQ(voice_start_file(open_voc(c.file)), 0) << c.name;
        EXPECT_EQ(follow_status().back(), 0) << c.name;
        const uint64_t handed = voice_driver_times().frames_handed;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the device runs on past the end
        voice_terminate();
        file_close(handle_);
        handle_ = 0;

        const std::vector<int16_t> expected = expected_sound(c.file, c.device_rate_hz);
        const auto ramp = static_cast<size_t>(c.device_rate_hz * VOICE_START_RAMP_MS / 1000);
        EXPECT_EQ(handed, expected.size() / 2 + ramp) << c.name;
        std::vector<int16_t> written = disk_sound(output);
        if (!c.speaker) {
            EXPECT_EQ(written.size(), 0u) << c.name << ": nothing but silence";
            continue;
        }
        // The voice rises to its first frame within the ramp's time (its
        // first frames may round to the middle), each step towards it.
        size_t rise = 0;
        while (rise <= ramp && (written.size() < 2 * rise + expected.size() ||
                                !std::equal(expected.begin(), expected.end(), written.begin() + 2 * rise))) {
            ++rise;
        }
        ASSERT_LE(rise, ramp) << c.name << ": the decoded sound is not there after the rise";
        for (size_t i = 0; i < 2 * rise; ++i) {
            const int first = expected[i % 2];
            const int before = i >= 2 ? written[i - 2] : 0;
            ASSERT_LE(std::abs(written[i] - first), std::abs(before - first)) << c.name << " rising at " << i;
        }
        written.erase(written.begin(), written.begin() + 2 * static_cast<std::ptrdiff_t>(rise));
        ASSERT_GE(written.size(), expected.size()) << c.name;
        const auto differ = std::mismatch(expected.begin(), expected.end(), written.begin());
        EXPECT_EQ(differ.first, expected.end())
            << c.name << ": first difference at sample " << (differ.first - expected.begin()) << " of "
            << expected.size();
        // After the end each channel falls to the middle in small steps and rests there.
        ASSERT_GE(written.size(), expected.size() + 2 * FALL_FRAMES) << c.name << ": the device ran on";
        for (size_t i = expected.size(); i < written.size(); ++i) {
            const int previous = written[i - 2];
            ASSERT_LE(std::abs(written[i]), std::abs(previous)) << c.name << " at " << i;
            ASSERT_LE(std::abs(written[i] - previous), 256) << c.name << " at " << i;
            ASSERT_TRUE(written[i] == 0 || (written[i] > 0) == (previous > 0)) << c.name << " at " << i;
        }
        EXPECT_EQ(written[expected.size() + 2 * FALL_FRAMES - 2], 0) << c.name;
        EXPECT_EQ(written[expected.size() + 2 * FALL_FRAMES - 1], 0) << c.name;
    }
}

}  // namespace
