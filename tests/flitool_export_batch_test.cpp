// SPDX-License-Identifier: MIT
// flitool export --to EXT FILE... FOLDER end to end: one output per input,
// each the same as a single export of it, failures summed up without
// stopping the rest, nothing replaced, and nothing half written left after
// an interrupt.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/fli_fixture.h"
#include "tests/media_fixture.h"

namespace {

// Every decoded frame's checksum, as ffmpeg gives them: a Matroska file holds
// a random identifier, so two exports of one file differ in their bytes.
std::string frame_checksums(const std::string& path) {
    std::FILE* pipe = popen(("ffmpeg -v error -i '" + path + "' -map 0 -f framemd5 -").c_str(), "r");
    std::string text;
    char buffer[4096];
    for (size_t got = 0; pipe != nullptr && (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, got);
    if (pipe != nullptr) pclose(pipe);
    return text;
}

class ExportBatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fixture_temp_dir();
        std::filesystem::create_directories(dir_ + "/in");
        for (int file = 0; file < 5; ++file) {
            std::vector<FixtureImage> images;
            for (int i = 0; i < 3 + file; ++i) images.push_back(fixture_test_image(i + file));
            ASSERT_TRUE(
                fixture_write_file(input(file), fixture_animation(images, static_cast<int16_t>(2 + file))));
        }
    }
    std::string input(int file) const { return dir_ + "/in/anim" + std::to_string(file) + ".fli"; }
    std::vector<std::string> inputs() const {
        std::vector<std::string> names;
        for (int file = 0; file < 5; ++file) names.push_back(input(file));
        return names;
    }
    std::string dir_;
};

TEST_F(ExportBatchTest, EachInputGetsTheOutputASingleExportWrites) {
    for (const char* kind : {"gif", "mkv"}) {
        SCOPED_TRACE(kind);
        const std::string out = dir_ + "/out_" + kind;
        std::vector<std::string> arguments{"export", "--to", kind, "-j", "3"};
        const std::vector<std::string> names = inputs();
        arguments.insert(arguments.end(), names.begin(), names.end());
        arguments.push_back(out);
        const ProgramRun run = run_flitool(arguments);
        ASSERT_EQ(run.exit_status, 0) << run.err;
        EXPECT_EQ(run.err, "") << "no progress line off a terminal";
        EXPECT_EQ(run.out, "flitool export: 5 of 5 written to " + out + "\n");
        std::vector<std::string> expected;
        for (int file = 0; file < 5; ++file) expected.push_back("anim" + std::to_string(file) + "." + kind);
        ASSERT_EQ(directory_entries(out), expected) << "one each, and no temporary folder left";
        for (int file = 0; file < 5; ++file) {
            const std::string single = dir_ + "/single." + kind;
            ASSERT_EQ(run_flitool({"export", input(file), single}).exit_status, 0);
            const std::string batch = out + "/" + expected[file];
            if (std::string(kind) == "gif") {
                EXPECT_TRUE(file_bytes(single) == file_bytes(batch)) << expected[file];
            } else {
                EXPECT_NE(frame_checksums(single).find("0,"), std::string::npos);
                EXPECT_EQ(frame_checksums(single), frame_checksums(batch)) << expected[file];
            }
            std::filesystem::remove(single);
        }
    }
}

// A bad input, two inputs with one output name and a file already in the
// folder each fail on their own; the rest is written, and the summary and
// the status say what failed.
TEST_F(ExportBatchTest, FailuresAreSummedUpAndNothingIsReplaced) {
    const std::string out = dir_ + "/out";
    std::filesystem::create_directories(out);
    ASSERT_TRUE(fixture_write_file(out + "/anim1.gif", Bytes{'m', 'i', 'n', 'e'}));
    ASSERT_TRUE(fixture_write_file(dir_ + "/in/broken.fli", Bytes(300, 'x')));
    const std::string same_stem = dir_ + "/in/anim2.flc";
    std::filesystem::copy_file(input(0), same_stem);
    const ProgramRun run = run_flitool({"export", "--to", ".gif", input(0), input(1), dir_ + "/in/broken.fli",
                                        input(2), same_stem, input(3), out});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "flitool export: 3 of 6 written to " + out + "\n");
    for (const std::string& line :
         {input(1) + ": " + out + "/anim1.gif is there already; a batch replaces nothing",
          dir_ + "/in/broken.fli: ",
          same_stem + ": " + out + "/anim2.gif is the output of " + input(2) + " already",
          "flitool export: 3 failed: " + input(1) + " " + dir_ + "/in/broken.fli " + same_stem + "\n"}) {
        EXPECT_NE(run.err.find(line), std::string::npos) << line << "\n" << run.err;
    }
    EXPECT_EQ(file_bytes(out + "/anim1.gif"), (Bytes{'m', 'i', 'n', 'e'}));
    EXPECT_EQ(directory_entries(out),
              (std::vector<std::string>{"anim0.gif", "anim1.gif", "anim2.gif", "anim3.gif"}));
}

TEST_F(ExportBatchTest, UsageErrors) {
    const std::string out = dir_ + "/out";
    const std::vector<std::vector<std::string>> cases = {
        {"--to", "avi", input(0), out},
        {"--to", "gif", "--frame", "2", input(0), out},
        {"--to", "gif", "-j", "0", input(0), out},
        {"--to", "gif", out},
        {"--to", "mp4", "--sheet", "s.png", input(0), out},
    };
    for (const std::vector<std::string>& c : cases) {
        std::vector<std::string> arguments{"export"};
        arguments.insert(arguments.end(), c.begin(), c.end());
        const ProgramRun run = run_flitool(arguments);
        EXPECT_EQ(run.exit_status, 2) << c[1] << " " << c[2];
        EXPECT_NE(run.err.find("(usage: flitool export"), std::string::npos) << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(out));
    // The folder's name taken by a file.
    ASSERT_TRUE(fixture_write_file(out, Bytes{'x'}));
    const ProgramRun run = run_flitool({"export", "--to", "gif", input(0), out});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.err.find("not a folder"), std::string::npos) << run.err;
}

// Ctrl-C in the middle: the exports still running stop, their half-written
// files go with the temporary folder, and the status is the shell's.
TEST_F(ExportBatchTest, InterruptLeavesOnlyWholeFiles) {
    const std::string out = dir_ + "/out";
    std::vector<std::string> arguments{flitool_program(), "export", "--to", "mkv", "-j", "2",
                                       "--loops",         "100000"};
    const std::vector<std::string> names = inputs();
    arguments.insert(arguments.end(), names.begin(), names.end());
    arguments.push_back(out);
    RunningProgram batch(arguments, {}, dir_);
    // Until the exports are under way: their files begun in the temporary folder.
    const auto files_begun = [&out] {
        std::error_code failure;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(out, failure))
            if (entry.is_regular_file()) return true;
        return false;
    };
    for (int tries = 0; tries < 1000 && !files_begun(); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(files_begun());
    ASSERT_TRUE(batch.signal(SIGINT));
    const ProgramRun run = batch.wait(60);
    EXPECT_EQ(run.exit_status, 130) << run.err;
    EXPECT_NE(run.err.find("interrupted; 0 of 5 written to " + out), std::string::npos) << run.err;
    EXPECT_EQ(directory_entries(out), std::vector<std::string>{});
}

}  // namespace
