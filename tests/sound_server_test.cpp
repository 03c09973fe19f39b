// SPDX-License-Identifier: MIT
// trelk on real sound servers: PulseAudio and PipeWire, each with a null sink
// whose monitor is recorded while the real binary plays, idle and with
// every core busy, SDL on PipeWire natively and through pipewire-pulse. The
// recording must hold the whole voice exactly as SDL's disk driver writes it
// (PulseAudio's recorder may miss the first few ms), with no gap, the first
// sound soon after trelk started, and PulseAudio must log no underrun of
// our stream. A server stopped mid-play must not keep trelk from ending.
//
// The servers are started by scripts/sound-servers.sh; TRELK_SOUND_SERVERS
// names its folder (scripts/test.sh and .ci/run set it). Without it the
// tests skip and say why, unless TRELK_REQUIRE_SOUND_SERVERS is set (CI).
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/built_programs.h"
#include "tests/disk_audio.h"
#include "tests/fli_fixture.h"
#include "tests/program_run.h"
#include "voc/voc_format.h"
#include "voc/voc_write.h"

namespace {

constexpr uint32_t DEVICE_RATE_HZ = DISK_AUDIO_RATE_HZ;
// What PulseAudio's recorder may miss of the start as it attaches.
constexpr size_t START_LOSS_FRAMES = DEVICE_RATE_HZ * 3 / 1000;
// Longest from trelk's start to its first sound at the sink, the recorder's
// 10 ms included. Runs take 50 to 110 ms, busy ones too; this bound is for a
// single run on a loaded machine (what a start that waits a whole device
// close or a second device buffer more would cross on a bad run is seen in
// bench/measure_voice.sh's medians).
constexpr double START_LIMIT_MS = 250;
// What the recorder has taken from the sink before trelk starts: a fifth of
// a second of stereo 16-bit frames.
constexpr size_t RECORDER_LEAD_BYTES = DEVICE_RATE_HZ / 5 * 4;

struct Server {
    std::string name;
    EnvironmentChanges environment;
};

// The servers scripts/sound-servers.sh started, from their .env files.
std::vector<Server> started_servers(std::string& why_none) {
    const char* dir = std::getenv("TRELK_SOUND_SERVERS");
    if (dir == nullptr) {
        why_none = "TRELK_SOUND_SERVERS is not set (scripts/test.sh starts the servers and sets it)";
        return {};
    }
    std::vector<Server> servers;
    for (const char* name : {"pulseaudio", "pipewire", "pipewire-pulse"}) {
        std::ifstream file(std::string(dir) + "/" + name + ".env");
        if (!file) continue;
        Server server{name, {}};
        for (std::string line; std::getline(file, line);) {
            const size_t equals = line.find('=');
            if (equals != std::string::npos)
                server.environment[line.substr(0, equals)] = line.substr(equals + 1);
        }
        servers.push_back(server);
    }
    if (servers.size() < 3) why_none = std::string("a server did not start; see the logs in ") + dir;
    return servers;
}

// The span from the first to the last sample off the middle.
std::vector<int16_t> sounding(const std::vector<int16_t>& samples) {
    const auto first = std::find_if(samples.begin(), samples.end(), [](int16_t v) { return v != 0; });
    const auto last = std::find_if(samples.rbegin(), samples.rend(), [](int16_t v) { return v != 0; }).base();
    if (first >= last) return {};
    const auto start = first - (first - samples.begin()) % 2;  // whole frames
    return {start, last + (last - samples.begin()) % 2};
}

// The frame of the first sample off the middle; the size when there is none.
size_t first_sound_frame(const std::vector<int16_t>& samples) {
    const auto first = std::find_if(samples.begin(), samples.end(), [](int16_t v) { return v != 0; });
    return static_cast<size_t>(first - samples.begin()) / 2;
}

// What the recording holds where it departs from the voice at `frame`, to
// tell whose the gap is: silence is a stretch where the sink got nothing
// (the server fell behind); the frame before repeated is the driver holding
// its last level because its ring ran dry; and whether the voice then goes
// on where it left off (the sound was delayed) or further on (it was lost).
std::string gap_description(const std::vector<int16_t>& wanted, const std::vector<int16_t>& recorded,
                            size_t frame) {
    const size_t frames = recorded.size() / 2;
    const auto same_frame = [&](size_t a, int16_t left, int16_t right) {
        return recorded[2 * a] == left && recorded[2 * a + 1] == right;
    };
    size_t end = frame;
    std::string kind = "other sound";
    if (frame < frames && same_frame(frame, 0, 0)) {
        kind = "silence";
        while (end < frames && same_frame(end, 0, 0)) ++end;
    } else if (frame > 0 && frame < frames &&
               same_frame(frame, recorded[2 * frame - 2], recorded[2 * frame - 1])) {
        kind = "the level before it held";
        while (end < frames && same_frame(end, recorded[2 * frame - 2], recorded[2 * frame - 1])) ++end;
    }
    std::string text = kind + " for " + std::to_string(end - frame) + " frames";
    constexpr size_t PROBE = 2 * 200;
    const auto voice_at = [&](size_t wanted_frame) {
        return 2 * wanted_frame + PROBE <= wanted.size() && 2 * end + PROBE <= recorded.size() &&
               std::equal(recorded.begin() + static_cast<std::ptrdiff_t>(2 * end),
                          recorded.begin() + static_cast<std::ptrdiff_t>(2 * end + PROBE),
                          wanted.begin() + static_cast<std::ptrdiff_t>(2 * wanted_frame));
    };
    if (end > frame && voice_at(frame)) text += ", then the voice from where it left off";
    if (end > frame && voice_at(end)) text += ", then the voice as far on as the gap was long";
    return text;
}

// Every core this process may run on busy for as long as it lives: one
// spinning thread per core of its affinity mask (under taskset or a cgroup
// that is fewer than the machine has, and more would be a heavier load than
// a machine of that size can be given).
class CpuHogs {
public:
    CpuHogs() {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        const int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
        for (int i = 0; i < std::max(cores, 1); ++i) {
            threads_.emplace_back([this] {
                volatile uint64_t spin = 0;
                while (!stop_.load(std::memory_order_relaxed)) spin = spin + 1;
            });
        }
    }
    ~CpuHogs() {
        stop_.store(true);
        for (std::thread& thread : threads_) thread.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// Underruns of a stream that ended, in PulseAudio's log since `offset`.
// Every stream starts in an underrun that ends with its first sound, and its
// last one, as the client closes, never ends; each one between them is a
// hole in the sound.
size_t underruns_ended(const std::string& log, size_t offset, size_t& end) {
    const std::string text = file_text(log);
    end = text.size();
    size_t count = 0;
    for (size_t at = text.find("end of underrun", offset); at != std::string::npos;
         at = text.find("end of underrun", at + 1))
        ++count;
    return count;
}

// Stops the process in a pid file for as long as it lives (SIGSTOP, then
// SIGCONT), so that a failing check never leaves a server stopped.
class StoppedProcess {
public:
    explicit StoppedProcess(const std::string& pid_file) : pid_(std::atoi(file_text(pid_file).c_str())) {
        if (pid_ > 0 && kill(pid_, SIGSTOP) != 0) pid_ = 0;
    }
    ~StoppedProcess() {
        if (pid_ > 0) kill(pid_, SIGCONT);
    }
    bool stopped() const { return pid_ > 0; }

private:
    pid_t pid_;
};

class SoundServer : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why_none;
        servers = started_servers(why_none);
        if (servers.size() < 2) {
            if (std::getenv("TRELK_REQUIRE_SOUND_SERVERS") != nullptr) FAIL() << why_none;
            GTEST_SKIP() << "no sound servers to play on: " << why_none;
        }
        dir = fixture_temp_dir();
        std::vector<FixtureImage> images;
        for (int i = 0; i < 3; ++i) images.push_back(fixture_test_image(i));
        ASSERT_TRUE(fixture_write_file(dir + "/anim.fli", fixture_animation(images, 2)));
        // Two seconds of a tone that never rests at the middle, a silence at
        // another rate and a last stretch at 22 kHz: every sample shows.
        const VocRate rate = voc_rate_from_time_constant(voc_time_constant_for(11025));
        std::vector<uint8_t> tone(static_cast<size_t>(1.5 * voc_rate_hz(rate)));
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = static_cast<uint8_t>(
                128 +
                std::lround(90 * std::sin(2 * M_PI * 440 * static_cast<double>(i) / voc_rate_hz(rate))));
        VocBytes voice = voc_file_header();
        voc_put_sound(voice, voc_time_constant_for(11025), VOC_CODEC_PCM8, tone);
        voc_put_silence(voice, 2000, voc_time_constant_for(8000));
        voc_put_sound(voice, voc_time_constant_for(22050), VOC_CODEC_PCM8, std::vector<uint8_t>(11000, 0xA0));
        voc_put_end(voice);
        ASSERT_TRUE(fixture_write_file(dir + "/voice.voc", voice));
        // What the device gets, as SDL's disk driver writes it.
        std::filesystem::create_directories(dir + "/disk");
        const ProgramRun disk = run_program({trelk_program(), dir + "/anim.fli", dir + "/voice.voc"},
                                            {{"SDL_VIDEODRIVER", "dummy"},
                                             {"SDL_AUDIODRIVER", "disk"},
                                             {"SDL_DISKAUDIOFILE", dir + "/disk.raw"}},
                                            dir + "/disk");
        ASSERT_EQ(disk.exit_status, 0) << disk.err;
        expected = sounding(s16_stereo_samples(dir + "/disk.raw"));
        ASSERT_GT(expected.size(), 2u * DEVICE_RATE_HZ * 2) << "the disk output holds the whole voice";
    }
    void TearDown() override {
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }

    // Plays the voice on `server` with its monitor recorded; checks the run,
    // its start and the recording sample for sample.
    void play_and_compare(const Server& server, const char* load) {
        SCOPED_TRACE(server.name + ", " + load);
        const std::string run_dir = dir + "/" + server.name + "-" + load;
        // The recording goes where the servers keep theirs (on a memory file
        // system where there is one), so that a slow disk never holds up the
        // recorder; it is removed once read.
        const auto recordings = server.environment.find("TRELK_RECORDINGS");
        const std::string recorder_dir =
            (recordings != server.environment.end() ? recordings->second : run_dir) + "/" +
            std::to_string(getpid()) + "-" + server.name + "-" + load;
        std::filesystem::create_directories(run_dir);
        std::filesystem::create_directories(recorder_dir);
        const auto log = server.environment.find("TRELK_SERVER_LOG");
        size_t log_offset = 0;
        if (log != server.environment.end()) underruns_ended(log->second, 0, log_offset);

        // A low-latency recorder also keeps PulseAudio's null sink working in
        // small blocks.
        // It runs at real-time priority where allowed, so the busy cores
        // cannot make it miss what the sink gives.
        RunningProgram recorder(
            {"/usr/bin/chrt", "-f", "10", "/usr/bin/parec", "--latency-msec=10",
             "--device=trelk_sink.monitor", "--format=s16le", "--rate=44100", "--channels=2", "--raw"},
            server.environment, recorder_dir);
        // trelk starts once the recorder is taking the sink's sound: a server
        // slow to answer (on a loaded machine, or just after another test
        // stopped it) is waited for, not recorded as missing.
        const std::string recording = recorder_dir + "/stdout.txt";
        const auto recorded_bytes = [&recording] {
            std::error_code error;
            const auto bytes = std::filesystem::file_size(recording, error);
            return error ? 0 : static_cast<size_t>(bytes);
        };
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (recorded_bytes() < RECORDER_LEAD_BYTES && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_GE(recorded_bytes(), RECORDER_LEAD_BYTES)
            << "the recorder took nothing from the sink's monitor in 30 s: the server does not answer";
        EnvironmentChanges environment = server.environment;
        environment["SDL_VIDEODRIVER"] = "dummy";
        const size_t frames_before = static_cast<size_t>(std::filesystem::file_size(recording)) / 4;
        const ProgramRun run =
            run_program({trelk_program(), dir + "/anim.fli", dir + "/voice.voc"}, environment, run_dir);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        recorder.wait(0);

        EXPECT_EQ(run.exit_status, 0) << run.err;
        EXPECT_EQ(run.out, "") << "no Interrupt error, nor any other message";
        const std::vector<int16_t> samples = s16_stereo_samples(recording);
        std::filesystem::remove_all(recorder_dir);
        const std::vector<int16_t> recorded = sounding(samples);
        ASSERT_FALSE(recorded.empty()) << "nothing reached the sink";
        const size_t first = first_sound_frame(samples);
        EXPECT_GE(first, frames_before) << "sound at the sink before trelk started";
        EXPECT_LT(static_cast<double>(first - frames_before) * 1000 / DEVICE_RATE_HZ, START_LIMIT_MS)
            << "first sound at the sink, ms after trelk started";
        // Where the recording starts in the expected sound.
        size_t lost = 0;
        constexpr size_t PROBE = 2 * 2000;
        while (
            lost <= START_LOSS_FRAMES &&
            !std::equal(expected.begin() + 2 * lost, expected.begin() + 2 * lost + PROBE, recorded.begin())) {
            ++lost;
        }
        ASSERT_LE(lost, START_LOSS_FRAMES) << "the recording's start is not the voice's";
        if (server.name != "pulseaudio") {
            EXPECT_EQ(lost, 0u) << "only PulseAudio's recorder may miss the start";
        }
        const std::vector<int16_t> wanted(expected.begin() + 2 * lost, expected.end());
        const auto differ = std::mismatch(wanted.begin(), wanted.end(), recorded.begin(), recorded.end());
        const auto departs = static_cast<size_t>(differ.first - wanted.begin()) / 2;
        EXPECT_EQ(differ.first, wanted.end())
            << "the recording departs from the voice at frame " << departs << " of " << wanted.size() / 2
            << ": "
            << (differ.second == recorded.end() ? "the end cut short"
                                                : gap_description(wanted, recorded, departs));
        EXPECT_EQ(recorded.size(), wanted.size()) << "the recording holds more than the voice";
        if (log != server.environment.end()) {
            size_t end = 0;
            EXPECT_LE(underruns_ended(log->second, log_offset, end), 1u)
                << "the server logged underruns of our stream while it played";
        }
    }

    std::vector<Server> servers;
    std::string dir;
    std::vector<int16_t> expected;
};

TEST_F(SoundServer, WholeVoiceReachesTheSinkExactly) {
    for (const Server& server : servers) play_and_compare(server, "idle");
}

TEST_F(SoundServer, WholeVoiceReachesTheSinkWithEveryCoreBusy) {
    for (const Server& server : servers) {
        CpuHogs hogs;
        play_and_compare(server, "busy");
    }
}

// The server stops mid-play (SIGSTOP: it asks for no more sound and answers
// nothing): trelk still ends by itself, well before the server goes on,
// without a message and with exit 0, in at most the voice's length, the
// driver's second of margin and its three seconds for a close, plus two for
// a loaded machine. The server then goes on (SIGCONT). It runs after the
// tests that record the sink, so that no recording meets a server catching up.
TEST_F(SoundServer, StoppedServerEndsTheRunInBoundedTime) {
    constexpr double VOICE_SECONDS = 2.3;
    constexpr double LIMIT_SECONDS = VOICE_SECONDS + 1 + 3 + 2;
    for (const Server& server : servers) {
        SCOPED_TRACE(server.name);
        const auto pid_file = server.environment.find("TRELK_SERVER_PID_FILE");
        ASSERT_NE(pid_file, server.environment.end());
        const std::string run_dir = dir + "/" + server.name + "-stopped";
        std::filesystem::create_directories(run_dir);
        EnvironmentChanges environment = server.environment;
        environment["SDL_VIDEODRIVER"] = "dummy";
        RunningProgram trelk({trelk_program(), dir + "/anim.fli", dir + "/voice.voc"}, environment, run_dir);
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        ProgramRun run;
        {
            const StoppedProcess stopped(pid_file->second);
            ASSERT_TRUE(stopped.stopped()) << "no server process in " << pid_file->second;
            run = trelk.wait(LIMIT_SECONDS);
        }
        EXPECT_EQ(run.exit_status, 0) << "trelk did not end by itself within " << LIMIT_SECONDS << " s\n"
                                      << run.err;
        EXPECT_EQ(run.out, "") << "no Interrupt error, nor any other message";
        // The server takes up its backlog before the next run.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
}

}  // namespace
