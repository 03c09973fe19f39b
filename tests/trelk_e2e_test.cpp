// SPDX-License-Identifier: MIT
// The trelk program as a user runs it: the real binary, SDL's headless
// drivers (or a real X server), files made for each case.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/built_programs.h"
#include "tests/disk_audio.h"
#include "tests/fli_fixture.h"
#include "tests/program_run.h"
#include "voc/voc_format.h"
#include "voc/voc_write.h"

namespace {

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
    size_t offset = FLI_HEADER_BYTES;
    for (int i = 0; i < index; ++i) offset += fixture_u32_at(file, offset);
    return offset;
}

// Long enough that a run that ends early, even on a loaded machine, is told
// apart from one that plays the voice.
constexpr double VOICE_SECONDS = 3.0;

// A run that plays the voice lasts at least as long as it (SDL's dummy and
// disk drivers run a few percent fast); a loaded machine only adds to it, so
// the upper bound leaves a whole voice's length for starting and ending on
// two busy cores and catches only a run that plays on. Where the device's
// own count shows when the voice ended, the test checks that exactly
// (NormalRunLastsAsLongAsTheVoiceAndPlaysAllOfIt).
void expect_lasts_as_long_as_the_voice(double seconds) {
    EXPECT_GT(seconds, VOICE_SECONDS * 0.93);
    EXPECT_LT(seconds, VOICE_SECONDS * 2) << "the run played on after the voice";
}

// A run that ends early does not wait for the voice: it is over before any
// run that plays the voice could be, however long a busy machine takes to
// start it.
void expect_ends_early(double seconds) {
    EXPECT_LT(seconds, VOICE_SECONDS * 0.9);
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

        const FixtureBytes cut(animation.begin(),
                               animation.begin() + static_cast<long>(frame_offset(animation, 0) + 400));
        ASSERT_TRUE(fixture_write_file(dir + "/cut.fli", cut));

        const FixtureBytes no_ring = fixture_animation(moving_images(4), 2, FixturePixelChunk::LC, false);
        ASSERT_TRUE(fixture_write_file(dir + "/no_ring.fli", no_ring));

        ASSERT_TRUE(fixture_write_file(dir + "/voice.voc", voc_tone(VOICE_SECONDS)));
        FixtureBytes bad_voice = voc_tone(VOICE_SECONDS);
        bad_voice[24] ^= 0x01;  // check word no longer matches the version
        ASSERT_TRUE(fixture_write_file(dir + "/bad header.voc", bad_voice));
        ASSERT_TRUE(fixture_write_file(dir + "/silent.voc", voc_empty()));
        const VocBytes whole = voc_tone(VOICE_SECONDS);
        ASSERT_TRUE(
            fixture_write_file(dir + "/short header.voc", VocBytes(whole.begin(), whole.begin() + 10)));
        ASSERT_TRUE(
            fixture_write_file(dir + "/header only.voc", VocBytes(whole.begin(), whole.begin() + 26)));
        // An ALSA whose default device does not exist: no card to be found.
        std::ofstream(dir + "/asound.conf") << "pcm.!default { type plug slave.pcm \"trelk_no_such_pcm\" }\n";
    }

    void TearDown() override { std::filesystem::remove_all(dir); }

    ProgramRun run(const std::vector<std::string>& names, const EnvironmentChanges& environment) {
        std::vector<std::string> args = {trelk_program()};
        for (const std::string& name : names) args.push_back(expand(name));
        return run_program(args, environment, dir);
    }

    // "{dir}" in a case stands for the test's directory.
    std::string expand(const std::string& text) const { return replace_all(text, "{dir}", dir); }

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
    {"one name",
     {"{dir}/anim.fli"},
     {{"SDL_AUDIODRIVER", "none-such"}, {"SDL_VIDEODRIVER", "none-such"}},
     nullptr,
     2},
    {"no audio output",
     {"{dir}/anim.fli", "{dir}/voice.voc"},
     {{"SDL_AUDIODRIVER", "none-such"}},
     "Sound Blaster card not found\n",
     1},
    {"no sound card behind ALSA, and none of ALSA's own lines",
     {"{dir}/anim.fli", "{dir}/voice.voc"},
     {{"SDL_AUDIODRIVER", "alsa"}, {"ALSA_CONFIG_PATH", "{dir}/asound.conf"}},
     "Sound Blaster card not found\n",
     1},
    {"voice header check word wrong",
     {"{dir}/anim.fli", "{dir}/bad header.voc"},
     {},
     "Open {dir}/bad header.voc file error\n",
     1},
    {"voice file shorter than its header",
     {"{dir}/anim.fli", "{dir}/short header.voc"},
     {},
     "Open {dir}/short header.voc file error\n",
     1},
    {"animation missing", {"{dir}/missing.fli", "{dir}/voice.voc"}, {}, "Can't find file\n", 1},
    {"animation is not FLI", {"{dir}/voice.voc", "{dir}/voice.voc"}, {}, "Not correct type of file\n", 1},
    {"frame damaged", {"{dir}/damaged.fli", "{dir}/voice.voc"}, {}, "File internally damaged\n", 1},
    {"first frame cut short", {"{dir}/cut.fli", "{dir}/voice.voc"}, {}, "File too short\n", 1},
    {"no ring frame", {"{dir}/no_ring.fli", "{dir}/voice.voc"}, {}, "File too short\n", 1},
    {"no display",
     {"{dir}/anim.fli", "{dir}/voice.voc"},
     {{"SDL_VIDEODRIVER", "none-such"}},
     "Not a vga/mcga display\n",
     1},
    {"name beyond the host's path limit",
     {"{dir}/" + std::string(5000, 'a'), "{dir}/voice.voc"},
     {},
     "File name too long (more than 4095 characters)\n",
     1},
};

TEST_F(TrelkRun, EachFailurePrintsItsOneMessage) {
    for (const FailureCase& c : FAILURES) {
        SCOPED_TRACE(c.what);
        EnvironmentChanges environment = headless_with(c.environment);
        for (auto& [name, value] : environment) value = expand(value);
        const ProgramRun result = run(c.names, environment);
        EXPECT_EQ(result.exit_status, c.exit_status);
        if (c.out == nullptr) {
            EXPECT_TRUE(result.out.starts_with(USAGE_TITLE)) << result.out;
            EXPECT_GT(result.out.size(), USAGE_TITLE.size()) << "the usage says how to call trelk";
        } else {
            EXPECT_EQ(result.out, expand(c.out));
        }
        EXPECT_EQ(result.err, "");
        expect_ends_early(result.seconds);
    }
}

// Standard output on a full device: each message, the usage among them,
// reaches standard error instead, with the same text and exit status.
TEST_F(TrelkRun, EachFailureSaysItOnStandardErrorWhenStandardOutputIsFull) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "needs /dev/full";
    for (const FailureCase& c : FAILURES) {
        SCOPED_TRACE(c.what);
        EnvironmentChanges environment = headless_with(c.environment);
        for (auto& [name, value] : environment) value = expand(value);
        std::vector<std::string> args = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full", trelk_program()};
        for (const std::string& name : c.names) args.push_back(expand(name));
        const ProgramRun result = run_program(args, environment, dir);
        EXPECT_EQ(result.exit_status, c.exit_status);
        EXPECT_EQ(result.out, "");
        if (c.out == nullptr) {
            EXPECT_TRUE(result.err.starts_with(USAGE_TITLE)) << result.err;
        } else {
            EXPECT_EQ(result.err, expand(c.out));
        }
    }
}

// The two names swapped: the voice's message stays, and one line on
// standard error says what each file looks like. A voice that is not an
// animation either gets no such line.
TEST_F(TrelkRun, SwappedNamesKeepTheMessageAndSayWhichFileIsWhich) {
    const ProgramRun swapped = run({"{dir}/voice.voc", "{dir}/anim.fli"}, HEADLESS);
    EXPECT_EQ(swapped.exit_status, 1);
    EXPECT_EQ(swapped.out, "Open " + dir + "/anim.fli file error\n");
    EXPECT_NE(swapped.err.find(dir + "/voice.voc looks like a voice file and " + dir +
                               "/anim.fli like an animation"),
              std::string::npos)
        << swapped.err;
    EXPECT_EQ(std::count(swapped.err.begin(), swapped.err.end(), '\n'), 1) << swapped.err;
    expect_ends_early(swapped.seconds);

    const ProgramRun both_voices = run({"{dir}/voice.voc", "{dir}/bad header.voc"}, HEADLESS);
    EXPECT_EQ(both_voices.out, "Open " + dir + "/bad header.voc file error\n");
    EXPECT_EQ(both_voices.err, "");
}

// Without a window system SDL falls back to a driver that shows nothing:
// that is no display, unless the user named the driver. (A runtime folder
// of its own keeps Wayland's client library from complaining of none.)
TEST_F(TrelkRun, NoWindowSystemIsNoDisplayUnlessTheDriverWasAskedFor) {
    const std::vector<std::string> without_display = {"/usr/bin/env",    "-u",
                                                      "DISPLAY",         "-u",
                                                      "WAYLAND_DISPLAY", "-u",
                                                      "SDL_VIDEODRIVER", trelk_program(),
                                                      dir + "/anim.fli", dir + "/voice.voc"};
    const ProgramRun fallen_back =
        run_program(without_display, {{"SDL_AUDIODRIVER", "dummy"}, {"XDG_RUNTIME_DIR", dir}}, dir);
    EXPECT_EQ(fallen_back.exit_status, 1);
    EXPECT_EQ(fallen_back.out, "Not a vga/mcga display\n");
    EXPECT_EQ(fallen_back.err, "");
    expect_ends_early(fallen_back.seconds);

    const ProgramRun asked =
        run({"{dir}/anim.fli", "{dir}/voice.voc"}, headless_with({{"SDL_VIDEODRIVER", "offscreen"}}));
    EXPECT_EQ(asked.exit_status, 0) << asked.out << asked.err;
    EXPECT_EQ(asked.out, "");
    expect_lasts_as_long_as_the_voice(asked.seconds);
}

// The card model is checked before anything starts.
TEST_F(TrelkRun, UnknownCardFilterIsOneLineOnStandardError) {
    const ProgramRun result =
        run({"{dir}/anim.fli", "{dir}/voice.voc"}, headless_with({{"TRELK_SB_FILTER", "sb16"}}));
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("sb16"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("none, sb1, sb2 or sbpro"), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    expect_ends_early(result.seconds);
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
    bool plays_the_voice;
};

// Runs that end without a message and with success.
const QuietCase QUIET_ENDS[] = {
    {"voice over before the first frame", {"{dir}/anim.fli", "{dir}/silent.voc"}, false},
    {"a header and nothing after it", {"{dir}/anim.fli", "{dir}/header only.voc"}, false},
    {"further arguments ignored", {"{dir}/anim.fli", "{dir}/voice.voc", "more", "{dir}/missing.fli"}, true},
};

TEST_F(TrelkRun, QuietEndsPrintNothing) {
    for (const QuietCase& c : QUIET_ENDS) {
        SCOPED_TRACE(c.what);
        const ProgramRun result = run(c.names, HEADLESS);
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
        if (c.plays_the_voice) {
            expect_lasts_as_long_as_the_voice(result.seconds);
        } else {
            expect_ends_early(result.seconds);
        }
    }
}
// On a terminal the screen is cleared and the cursor sent home before
// anything is printed, and the terminal's attributes (the black background
// among them) are put back however the run ends; piped output (every other
// case here) holds only the messages.
TEST_F(TrelkRun, OnATerminalTheScreenIsPreparedFirstAndItsColoursPutBackAtTheEnd) {
    if (!std::filesystem::exists("/usr/bin/script")) GTEST_SKIP() << "needs script(1) for a terminal";
    struct TerminalCase {
        const char* what;
        const char* arguments;
        EnvironmentChanges environment;
        const char* message;  // what the terminal shows between the preparation and the end
        int exit_status;
    };
    const TerminalCase cases[] = {
        {"animation missing", "{dir}/missing.fli {dir}/voice.voc", {}, "Can't find file\r\n", 1},
        // Standard error goes to the terminal too.
        {"voice file missing",
         "{dir}/anim.fli {dir}/missing.voc",
         {},
         "trelk: can't open voice file {dir}/missing.voc: No such file or directory\r\n",
         1},
        {"no audio output",
         "{dir}/anim.fli {dir}/voice.voc",
         {{"SDL_AUDIODRIVER", "none-such"}},
         "Sound Blaster card not found\r\n",
         1},
        {"voice over before the first frame", "{dir}/anim.fli {dir}/silent.voc", {}, "", 0},
    };
    const std::string prepared = "\x1b[0m\x1b[40m\x1b[2J\x1b[H";
    for (const TerminalCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string command = trelk_program() + " " + expand(c.arguments);
        const ProgramRun result =
            run_program({"/usr/bin/script", "-qec", command, "/dev/null"}, headless_with(c.environment), dir);
        EXPECT_EQ(result.exit_status, c.exit_status);
        EXPECT_EQ(result.out, prepared + expand(c.message) + "\x1b[0m");
    }

    // The usage text leaves the terminal as it found it.
    const ProgramRun usage =
        run_program({"/usr/bin/script", "-qec", trelk_program(), "/dev/null"}, HEADLESS, dir);
    EXPECT_EQ(usage.exit_status, 2);
    EXPECT_TRUE(usage.out.starts_with("TRELK -- Orvane FLI/VOC Player")) << usage.out;
    EXPECT_EQ(usage.out.find('\x1b'), std::string::npos) << usage.out;
}

// An animation that is there but cannot be read: the library's message on
// standard output, the host's reason on standard error.
TEST_F(TrelkRun, UnreadableAnimationSaysWhyOnStandardError) {
    const std::string animation = dir + "/anim.fli";
    std::filesystem::permissions(animation, std::filesystem::perms::none);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                          std::filesystem::perms::group_exec |
                                          std::filesystem::perms::others_read |
                                          std::filesystem::perms::others_exec);
    std::vector<std::string> args = {trelk_program(), animation, dir + "/voice.voc"};
    // Permissions do not hold for the superuser: run as nobody instead.
    if (geteuid() == 0) {
        if (!std::filesystem::exists("/usr/bin/setpriv"))
            GTEST_SKIP() << "needs setpriv(1) to drop privileges";
        args.insert(args.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    const ProgramRun result = run_program(args, HEADLESS, dir);
    std::filesystem::permissions(animation,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "Can't find file\n");
    EXPECT_NE(result.err.find(animation), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Permission denied"), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
}

// An FLC or FLX file keeps the library's message; standard error names its
// variant and which of our programs plays it.
TEST_F(TrelkRun, FlcAndFlxFilesAreRefusedWithAPointerToFlitoolPlay) {
    const struct {
        uint8_t magic_low_byte;  // of 0xAF12 or 0xAF44
        const char* variant;
    } cases[] = {{0x12, "an FLC file"}, {0x44, "an FLX file"}};
    for (const auto& c : cases) {
        FixtureBytes flc = fixture_animation(moving_images(2), 2);
        flc[4] = c.magic_low_byte;
        flc[5] = 0xAF;
        ASSERT_TRUE(fixture_write_file(dir + "/anim.flc", flc));
        const ProgramRun result = run({"{dir}/anim.flc", "{dir}/voice.voc"}, HEADLESS);
        EXPECT_EQ(result.exit_status, 1) << c.variant;
        EXPECT_EQ(result.out, "Not correct type of file\n") << c.variant;
        EXPECT_NE(result.err.find(dir + "/anim.flc is " + c.variant), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("flitool play"), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        expect_ends_early(result.seconds);
    }
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

TEST_F(TrelkRun, NormalRunLastsAsLongAsTheVoiceAndPlaysAllOfIt) {
    const std::string disk = dir + "/device.raw";
    const ProgramRun result = run({"{dir}/anim.fli", "{dir}/voice.voc"},
                                  headless_with({{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", disk}}));
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, "");
    // SDL's disk driver announces itself on standard error; nothing else may.
    for (const std::string& line : lines_of(result.err)) EXPECT_TRUE(line.starts_with("CRITICAL: ")) << line;
    expect_lasts_as_long_as_the_voice(result.seconds);

    // The tone never rests at the middle for long, so the span from its first
    // to its last loud sample is the whole voice as the device got it; the
    // device closed soon after it, by its own count of frames.
    const DiskAudioSpan span = disk_audio_span(s16_stereo_samples(disk), 8000);
    ASSERT_GT(span.last_sound, 0.0) << "no sound reached the device";
    EXPECT_NEAR(span.last_sound - span.first_sound, VOICE_SECONDS, 0.01);
    EXPECT_LT(span.first_sound, 0.25) << "the device played silence before the voice";
    EXPECT_LT(span.total - span.last_sound, 0.25) << "the run went on after the voice";
}

// Path names of the host's length are kept whole. The voice is over at once,
// so the run opens both files and ends, and a name cut short would show as a
// missing file.
TEST_F(TrelkRun, LongNamesAreKeptWhole) {
    const std::string long_dir = dir + "/" + std::string(120, 'd') + "/" + std::string(150, 'e');
    std::filesystem::create_directories(long_dir);
    struct NameCase {
        std::string fli, voc;
    };
    ASSERT_LT(dir.size(), 50u) << "the temporary directory leaves no room for a 63-character name";
    const size_t short_room = 63 - dir.size() - 1;
    const NameCase cases[] = {
        {dir + "/" + std::string(short_room - 4, 'f') + ".fli",
         dir + "/" + std::string(short_room - 4, 'v') + ".voc"},
        {long_dir + "/" + std::string(100, 'f') + ".fli", long_dir + "/" + std::string(100, 'v') + ".voc"},
    };
    ASSERT_EQ(cases[0].fli.size(), 63u);
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.fli.size());
        std::filesystem::copy_file(dir + "/anim.fli", c.fli);
        std::filesystem::copy_file(dir + "/silent.voc", c.voc);
        const ProgramRun result = run({c.fli, c.voc}, HEADLESS);
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
    }
}

struct Rgb {
    int red, green, blue;
    bool operator==(const Rgb&) const = default;
};

// A binary PPM as ImageMagick writes it.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    Rgb at(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

bool read_ppm(const std::string& path, Picture& picture) {
    std::ifstream file(path, std::ios::binary);
    std::string magic;
    int max_value = 0;
    file >> magic >> picture.width >> picture.height >> max_value;
    file.get();
    if (magic != "P6" || max_value != 255 || picture.width <= 0 || picture.height <= 0) return false;
    picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
    file.read(reinterpret_cast<char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size()));
    return static_cast<bool>(file);
}

// An X server of our own for one test, on a free display number. It never
// resets: one that resets as its last client leaves refuses the next one
// meanwhile.
class VirtualX {
public:
    VirtualX(int width, int height) {
        int pipe_fds[2];
        if (pipe(pipe_fds) != 0) return;
        std::vector<std::string> args = {
            "/usr/bin/Xvfb", "-displayfd", std::to_string(pipe_fds[1]),
            "-screen",       "0",          std::to_string(width) + "x" + std::to_string(height) + "x24",
            "-nolisten",     "tcp",        "-noreset"};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
        if (posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, c_strings(args).data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(pipe_fds[1]);
        std::string number;
        char c;
        while (pid_ > 0 && read(pipe_fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(pipe_fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~VirtualX() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// Four flat quarters in colours that cannot be mistaken for each other.
FixtureImage quarters_image() {
    FixtureImage image;
    const uint8_t colors[5][3] = {{0, 0, 0}, {63, 0, 0}, {0, 63, 0}, {0, 0, 63}, {63, 63, 63}};
    for (int i = 0; i < 5; ++i) std::copy(colors[i], colors[i] + 3, image.colors.begin() + 3 * i);
    for (int y = 0; y < FIXTURE_HEIGHT; ++y)
        for (int x = 0; x < FIXTURE_WIDTH; ++x)
            image.pixels[static_cast<size_t>(y) * FIXTURE_WIDTH + x] =
                static_cast<uint8_t>(1 + (x >= FIXTURE_WIDTH / 2) + 2 * (y >= FIXTURE_HEIGHT / 2));
    return image;
}

TEST_F(TrelkRun, WindowUnderXShowsTheAnimationAtFourToThree) {
    if (!std::filesystem::exists("/usr/bin/Xvfb") || !std::filesystem::exists("/usr/bin/import"))
        GTEST_SKIP() << "needs Xvfb and ImageMagick";
    // A wide screen, so that the picture's own shape shows.
    VirtualX x(1000, 600);
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    ASSERT_TRUE(fixture_write_file(dir + "/quarters.fli", fixture_animation({quarters_image()}, 3)));
    // Long enough that the window is still up when the picture is taken, even on a loaded machine.
    ASSERT_TRUE(fixture_write_file(dir + "/long.voc", voc_tone(5.0)));

    // The X and GL client libraries keep allocations until the process ends,
    // which a leak-checking build would count against trelk; our own code's
    // leaks are looked for in the headless runs.
    RunningProgram trelk({trelk_program(), dir + "/quarters.fli", dir + "/long.voc"},
                         {{"DISPLAY", x.display()},
                          {"SDL_VIDEODRIVER", "x11"},
                          {"SDL_AUDIODRIVER", "dummy"},
                          {"ASAN_OPTIONS", "detect_leaks=0"}},
                         dir);
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    const std::string shot = std::string(TRELK_BIN_DIR) + "/trelk_window_screenshot.png";
    const std::string shot_dir = dir + "/shot";
    std::filesystem::create_directories(shot_dir);
    const ProgramRun import =
        run_program({"/usr/bin/import", "-display", x.display(), "-window", "root", shot}, {}, shot_dir);
    const ProgramRun played = trelk.wait();
    ASSERT_EQ(import.exit_status, 0) << import.err;
    EXPECT_EQ(played.exit_status, 0) << played.out << played.err;
    EXPECT_EQ(played.out, "");
    const ProgramRun convert =
        run_program({"/usr/bin/env", "convert", shot, dir + "/shot.ppm"}, {}, shot_dir);
    ASSERT_EQ(convert.exit_status, 0) << convert.err;

    Picture picture;
    ASSERT_TRUE(read_ppm(dir + "/shot.ppm", picture));
    // The lit area: the animation, letterboxed in black.
    int left = picture.width, right = -1, top = picture.height, bottom = -1;
    for (int y = 0; y < picture.height; ++y)
        for (int x_at = 0; x_at < picture.width; ++x_at)
            if (!(picture.at(x_at, y) == Rgb{0, 0, 0})) {
                left = std::min(left, x_at), right = std::max(right, x_at);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, left) << "nothing was shown";
    const int width = right - left + 1, height = bottom - top + 1;
    EXPECT_NEAR(static_cast<double>(width) / height, 4.0 / 3.0, 0.02) << width << " x " << height;
    struct Spot {
        double x, y;
        Rgb color;
    };
    const Spot spots[] = {{0.25, 0.25, {255, 0, 0}},
                          {0.75, 0.25, {0, 255, 0}},
                          {0.25, 0.75, {0, 0, 255}},
                          {0.75, 0.75, {255, 255, 255}}};
    for (const Spot& spot : spots) {
        const Rgb seen =
            picture.at(left + static_cast<int>(spot.x * width), top + static_cast<int>(spot.y * height));
        EXPECT_EQ(seen, spot.color) << spot.x << ", " << spot.y << ": " << seen.red << " " << seen.green
                                    << " " << seen.blue;
    }
}

}  // namespace
