// SPDX-License-Identifier: MIT
// The voice file failing under the driver while it plays: its descriptor
// turned into one that cannot be read or cannot seek, and the file cut short
// on disk. Output ends with status 0 and the driver's error code (none for a
// file that merely ends), part way through the sound.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "pcsvc/file_services.h"
#include "pcsvc/voice_kit.h"
#include "platform/voice/voice_testing.h"
#include "tests/fli_fixture.h"
#include "voc/voc_write.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint32_t RATE_HZ = 8000;
// Four seconds of sound, far more than the 4 KB buffer holds, so the driver
// keeps reading while it plays.
constexpr size_t SOUND_BYTES = 4 * RATE_HZ;
constexpr auto WAIT_LIMIT = std::chrono::seconds(10);

bool wait_until(const std::function<bool()>& done) {
    const auto until = Clock::now() + WAIT_LIMIT;
    while (!done()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The descriptor of `path` that is not `ours`: the driver's own duplicate.
int driver_descriptor(const std::string& path, int ours) {
    const fs::path wanted = fs::canonical(path);
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const fs::path target = fs::read_symlink(entry.path(), error);
        const int descriptor = std::stoi(entry.path().filename().string());
        if (!error && target == wanted && descriptor != ours) return descriptor;
    }
    return -1;
}

class VoiceFileFailure : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        voice_driver_seams() = VoiceDriverSeams{};
        std::vector<uint8_t> sound(SOUND_BYTES);
        for (size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<uint8_t>(i % 2 == 0 ? 0x40 : 0xC0);
        ASSERT_TRUE(fixture_write_file(path, voc_make_pcm8(RATE_HZ, sound)));
        ASSERT_EQ(voice_init(1), 0);
        handle = file_open(path.c_str(), 0);
        ASSERT_NE(handle, 0);
        ASSERT_EQ(voice_start_file(handle), 0);
        // Sound is reaching the device: the driver is past its first reads.
        ASSERT_TRUE(wait_until([] { return voice_driver_times().frames_handed > 0; }));
        full_frames = static_cast<uint64_t>(SOUND_BYTES) * voice_driver_times().device_rate_hz / RATE_HZ;
    }
    void TearDown() override {
        voice_terminate();
        if (handle != 0) file_close(handle);
    }

    // Output ended by itself, before the whole sound was handed over.
    void expect_ended_early(uint16_t error) {
        EXPECT_TRUE(wait_until([] { return voice_status.load() == 0; })) << "output did not end";
        EXPECT_EQ(voice_driver_error(), error);
        EXPECT_LT(voice_driver_times().frames_handed, full_frames * 3 / 4);
    }

    const std::string path = fixture_temp_dir() + "/voice.voc";
    FileHandle handle = 0;
    uint64_t full_frames = 0;
};

TEST_F(VoiceFileFailure, UnreadableFileEndsOutputWithReadError) {
    const int driver = driver_descriptor(path, handle);
    ASSERT_GE(driver, 0);
    // A directory seeks but does not read.
    const int directory = open(fs::path(path).parent_path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(directory, 0);
    ASSERT_EQ(dup2(directory, driver), driver);
    close(directory);
    expect_ended_early(VOICE_ERR_READ);
}

TEST_F(VoiceFileFailure, FileThatCannotSeekEndsOutputWithSeekError) {
    const int driver = driver_descriptor(path, handle);
    ASSERT_GE(driver, 0);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ASSERT_EQ(dup2(pair[0], driver), driver);
    close(pair[0]);
    close(pair[1]);
    expect_ended_early(VOICE_ERR_SEEK);
}

TEST_F(VoiceFileFailure, FileCutShortWhilePlayingEndsCleanly) {
    ASSERT_EQ(truncate(path.c_str(), 100), 0);
    expect_ended_early(0);
}

}  // namespace
