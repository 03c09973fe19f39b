// The trelk program as a user runs it: the real binary, SDL's headless
// drivers (or a real X server), files made for each case.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fli_fixture.h"
#include "tests/program_run.h"
#include "platform/voice/voc_format.h"
#include "platform/voice/voc_write.h"

namespace {

const std::string TRELK = std::string(TRELK_BIN_DIR) + "/player/trelk";
const std::string USAGE_TITLE = "TRELK -- Orvane FLI/VOC Player\n";

// How trelk runs by default in these tests: no window, no sound card.
const EnvironmentChanges HEADLESS = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};

EnvironmentChanges headless_with(const EnvironmentChanges& changes) {
    EnvironmentChanges result = HEADLESS;
    for (const auto& [name, value] : changes) result[name] = value;
    return result;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::vector<FixtureImage> moving_images(int count) {
    std::vector<FixtureImage> images;
    for (int i = 0; i < count; ++i) images.push_back(fixture_test_image(i));
    return images;
}

// 8-bit samples at about 11 kHz: a tone that rises and falls, so silence
// (0x80) never lasts more than a few samples.
constexpr uint32_t TONE_RATE_HZ = 11025;

double tone_rate_hz() {
    return voc_rate_hz(voc_rate_from_time_constant(voc_time_constant_for(TONE_RATE_HZ)));
}

VocBytes voc_tone(double seconds) {
    std::vector<uint8_t> samples(static_cast<size_t>(std::lround(seconds * tone_rate_hz())));
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(i % 2 == 0 ? 0x20 : 0xE0);
    return voc_make_pcm8(TONE_RATE_HZ, samples);
}

// Shorter than 32 bytes: the driver starts it and it is over at once.
VocBytes voc_empty() {
    VocBytes file = voc_file_header();
    voc_put_end(file);
    return file;
}

// The byte offset of frame record `index` (0 = frame 1) in an FLI file.
size_t frame_offset(const FixtureBytes& file, int index) {
    size_t offset = 128;
    for (int i = 0; i < index; ++i)
        offset += file[offset] | (file[offset + 1] << 8) | (file[offset + 2] << 16) | (size_t(file[offset + 3]) << 24);
    return offset;
}

// Every file a case may name, made once per test in a fresh directory.
class TrelkRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fixture_temp_dir();
        const FixtureBytes animation = fixture_animation(moving_images(4), 2);
        ASSERT_TRUE(fixture_write_file(dir + "/anim.fli", animation));

        FixtureBytes damaged = animation;
        damaged[frame_offset(animation, 1) + 4] ^= 0xFF;  // frame 2's magic
        ASSERT_TRUE(fixture_write_file(dir + "/damaged.fli", damaged));

        const FixtureBytes cut(animation.begin(), animation.begin() + static_cast<long>(frame_offset(animation, 0) + 400));
        ASSERT_TRUE(fixture_write_file(dir + "/cut.fli", cut));

        const FixtureBytes no_ring = fixture_animation(moving_images(4), 2, FixturePixelChunk::LC, false);
        ASSERT_TRUE(fixture_write_file(dir + "/no_ring.fli", no_ring));

        ASSERT_TRUE(fixture_write_file(dir + "/voice.voc", voc_tone(VOICE_SECONDS)));
        FixtureBytes bad_voice = voc_tone(VOICE_SECONDS);
        bad_voice[24] ^= 0x01;  // check word no longer matches the version
        ASSERT_TRUE(fixture_write_file(dir + "/bad header.voc", bad_voice));
        ASSERT_TRUE(fixture_write_file(dir + "/silent.voc", voc_empty()));
    }

    ProgramRun run(const std::vector<std::string>& names, const EnvironmentChanges& environment) {
        std::vector<std::string> args = {TRELK};
        for (const std::string& name : names) args.push_back(expand(name));
        return run_program(args, environment, dir);
    }

    // "{dir}" in a case stands for the test's directory.
    std::string expand(const std::string& text) const { return replace_all(text, "{dir}", dir); }

    static constexpr double VOICE_SECONDS = 1.5;
    std::string dir;
};

struct FailureCase {
    const char* what;
    std::vector<std::string> names;
    EnvironmentChanges environment;
    const char* out;  // exactly what standard output holds
    int exit_status;
};

// Each way a run ends early, with the one message it prints. The usage cases
// run with broken drivers to show that nothing is probed before the check.
const FailureCase FAILURES[] = {
    {"no names", {}, {{"SDL_AUDIODRIVER", "none-such"}, {"SDL_VIDEODRIVER", "none-such"}}, nullptr, 2},
    {"one name", {"{dir}/anim.fli"}, {{"SDL_AUDIODRIVER", "none-such"}, {"SDL_VIDEODRIVER", "none-such"}}, nullptr, 2},
    {"no audio output", {"{dir}/anim.fli", "{dir}/voice.voc"}, {{"SDL_AUDIODRIVER", "none-such"}},
     "Sound Blaster card not found\n", 1},
    {"voice header check word wrong", {"{dir}/anim.fli", "{dir}/bad header.voc"}, {},
     "Open {dir}/bad header.voc file error\n", 1},
    {"animation missing", {"{dir}/missing.fli", "{dir}/voice.voc"}, {}, "Can't find file\n", 1},
    {"animation is not FLI", {"{dir}/voice.voc", "{dir}/voice.voc"}, {}, "Not correct type of file\n", 1},
    {"frame damaged", {"{dir}/damaged.fli", "{dir}/voice.voc"}, {}, "File internally damaged\n", 1},
    {"first frame cut short", {"{dir}/cut.fli", "{dir}/voice.voc"}, {}, "File too short\n", 1},
    {"no ring frame", {"{dir}/no_ring.fli", "{dir}/voice.voc"}, {}, "File too short\n", 1},
    {"no display", {"{dir}/anim.fli", "{dir}/voice.voc"}, {{"SDL_VIDEODRIVER", "none-such"}},
     "Not a vga/mcga display\n", 1},
    {"name beyond the host's path limit", {"{dir}/" + std::string(5000, 'a'), "{dir}/voice.voc"}, {},
     "File name too long (more than 4095 characters)\n", 1},
};

TEST_F(TrelkRun, EachFailurePrintsItsOneMessage) {
    for (const FailureCase& c : FAILURES) {
        SCOPED_TRACE(c.what);
        const ProgramRun result = run(c.names, headless_with(c.environment));
        EXPECT_EQ(result.exit_status, c.exit_status);
        if (c.out == nullptr) {
            EXPECT_TRUE(result.out.starts_with(USAGE_TITLE)) << result.out;
            EXPECT_GT(result.out.size(), USAGE_TITLE.size()) << "the usage says how to call trelk";
        } else {
            EXPECT_EQ(result.out, expand(c.out));
        }
        EXPECT_EQ(result.err, "");
        // Early ends do not wait for the voice.
        EXPECT_LT(result.seconds, VOICE_SECONDS - 0.3);
    }
}

TEST_F(TrelkRun, MissingVoiceFilePrintsNothingAndSaysWhyOnStandardError) {
    const ProgramRun result = run({"{dir}/anim.fli", "{dir}/missing.voc"}, HEADLESS);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(dir + "/missing.voc"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("No such file or directory"), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
}

struct QuietCase {
    const char* what;
    std::vector<std::string> names;
    double seconds;  // how long the run lasts
};

// Runs that end without a message and with success.
const QuietCase QUIET_ENDS[] = {
    {"voice over before the first frame", {"{dir}/anim.fli", "{dir}/silent.voc"}, 0.0},
    {"further arguments ignored", {"{dir}/anim.fli", "{dir}/voice.voc", "more", "{dir}/missing.fli"}, 1.5},
};

TEST_F(TrelkRun, QuietEndsPrintNothing) {
    for (const QuietCase& c : QUIET_ENDS) {
        SCOPED_TRACE(c.what);
        const ProgramRun result = run(c.names, HEADLESS);
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
        EXPECT_NEAR(result.seconds, c.seconds, 0.2);
    }
}
}  // namespace
