// SPDX-License-Identifier: MIT
// flitool hands `export` over to flitool-export, the one program that links
// the video libraries: the handover keeps the command line, the output and
// the exit status; a missing flitool-export is a one-line failure; and
// flitool itself loads no video library, which would slow every command.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/built_programs.h"
#include "tests/fli_fixture.h"
#include "tests/media_fixture.h"

namespace {}  // namespace

TEST(FlitoolExportHandover, RunsExportWithTheSameWordsAndStatus) {
    const std::string dir = fixture_temp_dir();
    ASSERT_TRUE(fixture_write_file(dir + "/walk.fli",
                                   fixture_animation({fixture_test_image(0), fixture_test_image(1)}, 4)));
    // Each case: the words after "export", the exit status, a piece of standard error.
    const struct {
        std::vector<std::string> words;
        int exit_status;
        std::string error;
    } cases[] = {
        {{"--frame", "2", dir + "/walk.fli", dir + "/two.png"}, 0, ""},
        {{dir + "/walk.fli", dir + "/walk.gif"}, 0, ""},
        {{dir + "/walk.fli", dir + "/walk.txt"},
         1,
         "flitool export: " + dir + "/walk.txt: can't write .txt files"},
        {{"--bogus", dir + "/walk.fli"}, 2, "(usage: flitool export"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.back());
        std::vector<std::string> arguments{"export"};
        arguments.insert(arguments.end(), c.words.begin(), c.words.end());
        const ProgramRun run = run_flitool(arguments);
        EXPECT_EQ(run.exit_status, c.exit_status) << run.err;
        if (c.error.empty()) {
            EXPECT_EQ(run.err, "");
            EXPECT_TRUE(std::filesystem::exists(c.words.back()));
        } else {
            EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        }
    }
}

TEST(FlitoolExportHandover, MissingExportProgramIsOneLine) {
    // flitool copied where no flitool-export lies beside it.
    const std::string dir = fixture_temp_dir();
    std::filesystem::create_directories(dir + "/bin");
    std::filesystem::copy_file(flitool_program(), dir + "/bin/flitool");
    const ProgramRun run = run_program({dir + "/bin/flitool", "export", "a.fli", "b.gif"}, {}, dir);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err.rfind("flitool export: can't run ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("flitool-export: No such file or directory\n"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
    // Other commands do not need it.
    EXPECT_EQ(run_program({dir + "/bin/flitool", "--version"}, {}, dir).exit_status, 0);
}

TEST(FlitoolExportHandover, FlitoolLoadsNoVideoLibrary) {
    const std::string dir = fixture_temp_dir();
    const ProgramRun run = run_program({"/usr/bin/ldd", flitool_program()}, {}, dir);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    ASSERT_NE(run.out.find("libc.so"), std::string::npos) << run.out;
    for (const char* library : {"libavcodec", "libavformat", "libswscale", "libavutil"})
        EXPECT_EQ(run.out.find(library), std::string::npos) << library;
}
