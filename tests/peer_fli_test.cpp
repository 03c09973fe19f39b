// SPDX-License-Identifier: MIT
// A peer library's hostile FLI and FLC files (tests/data/peer-fli, with its
// licence): each one through the reader and the play loop in this process,
// and through `flitool info`, `flitool dump` and a headless `trelk` run. Every
// way must end by itself, with an error code or a clean end, and print no
// sanitizer report; a failing flitool says so in one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "anim/play.h"
#include "anim/reader.h"
#include "pcsvc/block_ops_testing.h"
#include "platform/clock/clock_testing.h"
#include "tests/built_programs.h"
#include "tests/hardening_fixture.h"
#include "tests/program_run.h"
#include "voc/voc_write.h"

namespace {

namespace fs = std::filesystem;

const std::string PEER_DIR = std::string(TRELK_TEST_DATA) + "/peer-fli";
const EnvironmentChanges HEADLESS = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};
// Far longer than any of these runs takes; reaching it is a hang.
constexpr double RUN_LIMIT_SECONDS = 60;

std::string case_name(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = info.param;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

bool has_sanitizer_report(const ProgramRun& run) {
    for (const std::string* text : {&run.out, &run.err}) {
        if (text->find("Sanitizer") != std::string::npos || text->find("runtime error") != std::string::npos)
            return true;
    }
    return false;
}

bool is_error_code(int code) {
    return code >= ERR_SEEK && code <= ERR_OK;
}

// A short tone, so that each trelk run ends soon even when the file plays.
std::string write_tone(const std::string& dir) {
    std::vector<uint8_t> samples(2400);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(i % 2 == 0 ? 0x30 : 0xD0);
    const std::string path = dir + "/tone.voc";
    EXPECT_TRUE(fixture_write_file(path, voc_make_pcm8(8000, samples)));
    return path;
}

class HostileRuns {
public:
    HostileRuns() : dir_(fixture_temp_dir()), tone_(write_tone(dir_)) {}

    // `flitool COMMAND...`: ended by itself, no sanitizer report, and a
    // failure is one line on standard error.
    ProgramRun flitool(const std::vector<std::string>& args) const {
        std::vector<std::string> command = {flitool_program()};
        command.insert(command.end(), args.begin(), args.end());
        ProgramRun run = run_program(command, {}, dir_, RUN_LIMIT_SECONDS);
        EXPECT_NE(run.exit_status, -1) << "flitool " << args[0] << " crashed or hung";
        EXPECT_FALSE(has_sanitizer_report(run)) << run.err;
        if (run.exit_status > 0) {
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            EXPECT_EQ(run.err.back(), '\n');
        }
        return run;
    }

    ProgramRun trelk(const std::string& fli) const {
        ProgramRun run = run_program({trelk_program(), fli, tone_}, HEADLESS, dir_, RUN_LIMIT_SECONDS);
        EXPECT_NE(run.exit_status, -1) << "trelk crashed or hung";
        EXPECT_FALSE(has_sanitizer_report(run)) << run.out << run.err;
        return run;
    }

    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
    std::string tone_;
};

class PeerFli : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        path = PEER_DIR + "/" + GetParam();
        ASSERT_TRUE(fixture_read_file(path, &bytes));
        // Only files with the FLI magic can be opened; the FLC ones must be
        // refused as not FLI.
        is_fli = bytes.size() >= 6 && bytes[4] == 0x11 && bytes[5] == 0xAF;
        far_alloc_fail_after(-1);
        clock_use_virtual(0);
        clock_virtual_set_step(CLOCK_UNITS_A_SECOND);
    }
    void TearDown() override {
        clock_virtual_set_step(0);
        clock_use_real();
    }

    std::string path;
    FixtureBytes bytes;
    bool is_fli = false;
};

TEST_P(PeerFli, ReaderAndPlayEndWithAnErrorCodeOrCleanly) {
    const int32_t live_before = far_alloc_live_blocks();
    FliHeader header;
    const int16_t handle = anim_open(path.c_str(), &header);
    if (!is_fli) {
        EXPECT_EQ(handle, ERR_NOT_FLI);
    } else {
        ASSERT_GT(handle, 0);
        Screen* screen = screen_alloc_full();
        ASSERT_NE(screen, nullptr);
        ErrCode result = ERR_OK;
        // Each record read moves on by at least its 16-byte header.
        size_t records = 0;
        for (int16_t upload = 0;
             (result = anim_read_frame(static_cast<FileHandle>(handle), screen, upload)) == ERR_OK;
             upload ^= 1)
            ++records;
        EXPECT_LE(records, bytes.size() / 16);
        EXPECT_TRUE(is_error_code(result) && result != ERR_OK) << result;
        file_close(static_cast<FileHandle>(handle));
        screen_free(screen);
    }
    const ErrCode played = anim_play_once(path.c_str());
    EXPECT_TRUE(is_error_code(played)) << played;
    if (!is_fli) {
        EXPECT_EQ(played, ERR_NOT_FLI);
    }
    EXPECT_EQ(far_alloc_live_blocks(), live_before);
}

TEST_P(PeerFli, FlitoolAndTrelkEndCleanly) {
    const HostileRuns runs;
    const ProgramRun info = runs.flitool({"info", path});
    const ProgramRun json = runs.flitool({"info", "--json", path});
    const ProgramRun dump = runs.flitool({"dump", path});
    const ProgramRun trelk = runs.trelk(path);
    if (!is_fli) {
        // trelk refuses what is not FLI; flitool reads FLC files where the
        // general reader takes them, and otherwise each command names itself
        // and the file before the library's text, on one line.
        EXPECT_NE(trelk.out.find(anim_error_text(ERR_NOT_FLI)), std::string::npos) << trelk.out;
        for (const auto& [command, run] : {std::pair{"info", &info}, std::pair{"dump", &dump}}) {
            EXPECT_TRUE(run->exit_status == 0 || run->exit_status == 1) << command << ": " << run->err;
            if (run->exit_status != 0) {
                EXPECT_EQ(run->err.rfind(std::string("flitool ") + command + ": " + path + ": ", 0), 0u)
                    << run->err;
                EXPECT_EQ(run->err.find('\n'), run->err.size() - 1) << run->err;
            }
        }
    }
    // info looks at the file's layout only: every file with the magic is
    // described, however damaged, and as much JSON as text.
    if (is_fli) {
        EXPECT_EQ(info.exit_status, 0) << info.err;
        EXPECT_EQ(json.exit_status, 0) << json.err;
        EXPECT_EQ(json.out.front(), '{');
    }
}

// One file, one reason: what info marks as keeping the file from playing (or
// why info refuses it) is what every other command says, word for word, as
// far as it reads. A command that needs the first frame fails when that is
// the one that cannot be read.
TEST_P(PeerFli, EveryCommandGivesTheReasonInfoMarks) {
    const HostileRuns runs;
    const ProgramRun info = runs.flitool({"info", path});
    std::string reason;
    if (info.exit_status != 0) {
        reason = info.err.substr(("flitool info: " + path + ": ").size());
        reason.pop_back();
    } else if (const size_t mark = info.out.find("\nunplayable: "); mark != std::string::npos) {
        const size_t start = mark + std::string("\nunplayable: ").size();
        reason = info.out.substr(start, info.out.find('\n', start) - start);
    } else {
        EXPECT_NE(runs.flitool({"info", "--json", path}).out.find("\"unplayable\": null}"),
                  std::string::npos);
        const ProgramRun gif = runs.flitool({"export", path, runs.dir() + "/plays.gif"});
        EXPECT_EQ(gif.exit_status, 0) << "info says the file plays, export says: " << gif.err;
        return;
    }
    if (info.exit_status == 0) {
        const std::string json = runs.flitool({"info", "--json", path}).out;
        EXPECT_NE(json.find("\"unplayable\": \"" + reason + "\"}"), std::string::npos) << json;
    }
    // The first frame, or the header, is what cannot be read.
    const bool nothing_plays = reason.rfind("frame ", 0) != 0 || reason.rfind("frame 1:", 0) == 0;
    const std::string out = runs.dir() + "/out";
    const struct {
        std::vector<std::string> args;
        bool needs_first_frame;
    } commands[] = {
        {{"dump", path}, true},
        {{"thumbnail", path, out + ".png"}, true},
        {{"export", path, out + ".gif"}, true},
        {{"export", path, out + ".mkv"}, true},
    };
    for (const auto& c : commands) {
        const ProgramRun run = runs.flitool(c.args);
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        if (run.exit_status == 0) {
            EXPECT_FALSE(nothing_plays && c.needs_first_frame) << "succeeded where info says: " << reason;
            continue;
        }
        // export adds what it kept of the frames before a damaged one.
        const std::string said = "flitool " + c.args[0] + ": " + path + ": " + reason;
        EXPECT_EQ(run.err.substr(0, said.size()), said);
        EXPECT_TRUE(run.err.size() == said.size() + 1 || run.err.compare(said.size(), 2, "; ") == 0)
            << run.err;
    }
    if (nothing_plays) {
        const ProgramRun play =
            run_program({flitool_program(), "play", path}, HEADLESS, runs.dir(), RUN_LIMIT_SECONDS);
        EXPECT_EQ(play.exit_status, 1);
        EXPECT_EQ(play.err, "flitool play: " + path + ": " + reason + "\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Files, PeerFli, ::testing::ValuesIn(fixture_flic_names(PEER_DIR)), case_name);

// The same runs on a well-formed file: each command succeeds, so the checks above
// see real programs at work.
TEST(PeerFliControl, WellFormedAnimationRunsEverywhere) {
    const HostileRuns runs;
    const std::string path = runs.dir() + "/small.fli";
    ASSERT_TRUE(fixture_write_file(path, hardening_animation()));
    EXPECT_EQ(runs.flitool({"info", path}).exit_status, 0);
    EXPECT_EQ(runs.flitool({"dump", path}).exit_status, 0);
    const ProgramRun trelk = runs.trelk(path);
    EXPECT_EQ(trelk.exit_status, 0) << trelk.out << trelk.err;
}

TEST(PeerFliControl, EveryPeerFileIsHere) {
    EXPECT_EQ(fixture_flic_names(PEER_DIR).size(), 44u);
    EXPECT_TRUE(fs::exists(PEER_DIR + "/LICENSE-Pillow"));
}

}  // namespace
