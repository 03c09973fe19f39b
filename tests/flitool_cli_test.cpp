// SPDX-License-Identifier: MIT
// flitool's command line end to end: help, usage and option handling.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/built_programs.h"
#include "tests/media_fixture.h"

namespace {

// Where each command's line starts in the help text, or npos.
size_t command_line_at(const std::string& help, const std::string& command) {
    // The newline and two spaces before the name and the space after it pin the match to a whole
    // command at the start of an indented line, so a mention of "make" inside a sentence doesn't
    // count.
    return help.find("\n  flitool " + command + " ");
}

TEST(FlitoolHelp, ListsEveryCommandOnStandardOutputInReadingOrder) {
    for (const char* flag : {"--help", "-h"}) {
        const ProgramRun run = run_flitool({flag});
        EXPECT_EQ(run.exit_status, 0) << flag;
        EXPECT_EQ(run.err, "") << flag;
        // Starting from 0 also requires some text ahead of the first command, as its line must be
        // found past offset 0.
        size_t previous = 0;
        for (const char* command : {"demo", "info", "dump", "make", "export", "play", "voc"}) {
            const size_t at = command_line_at(run.out, command);
            // This has to stop the test: npos is the largest size_t, so it would pass the order
            // check below and then fail each command after it.
            ASSERT_NE(at, std::string::npos) << flag << ": " << command << " missing from\n" << run.out;
            EXPECT_GT(at, previous) << command << " out of order";
            previous = at;
        }
    }
}

TEST(FlitoolHelp, NoCommandOrAnUnknownOneIsAnErrorWithTheListOnStandardError) {
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"paint"}}) {
        const ProgramRun run = run_flitool(arguments);
        EXPECT_EQ(run.exit_status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(command_line_at(run.err, "make"), std::string::npos) << run.err;
    }
}

const char* const COMMANDS[] = {"demo", "info", "dump", "make", "export", "play", "voc"};

// The names a usage line gives its arguments: "[--json] FILE.voc [OUT.wav|OUT.flac]"
// gives --json, FILE.voc, OUT.wav and OUT.flac.
std::vector<std::string> usage_arguments(const std::string& usage) {
    std::string words = usage;
    for (char& c : words) {
        if (c == '[' || c == ']' || c == '|' || c == '>') c = ' ';
    }
    std::istringstream in(words);
    std::vector<std::string> names;
    for (std::string word; in >> word;) {
        // These two words stand for no single argument, so the help needs no line of its own for
        // them.
        if (word != "OPTIONS" && word != "...") names.push_back(word);
    }
    return names;
}

TEST(FlitoolHelp, EveryCommandExplainsEachArgumentOnStandardOutput) {
    for (const char* command : COMMANDS) {
        SCOPED_TRACE(command);
        const ProgramRun help = run_flitool({command, "--help"});
        EXPECT_EQ(help.exit_status, 0);
        EXPECT_EQ(help.err, "");
        const std::string first_line = help.out.substr(0, help.out.find('\n'));
        const std::string prefix = "usage: flitool " + std::string(command) + " ";
        // rfind from position 0 can match only at the very start. The assertion also guards the
        // substr below, which throws if the line is shorter than the prefix.
        ASSERT_EQ(first_line.rfind(prefix, 0), 0u) << help.out;
        for (const std::string& argument : usage_arguments(first_line.substr(prefix.size()))) {
            // The space after the name keeps a longer one from passing for it: a line for
            // "--json-all" would not explain "--json".
            EXPECT_NE(help.out.find("\n  " + argument + " "), std::string::npos)
                << argument << " unexplained in\n"
                << help.out;
        }
        // Every way of asking prints the same, and makes nothing.
        for (const std::vector<std::string>& asking :
             {std::vector<std::string>{command, "-h"}, {"help", command}, {command, "x", "--help"}}) {
            EXPECT_EQ(run_flitool(asking).out, help.out);
        }
        // A command that took the flag for an output name could have left a file called this in
        // the working directory.
        EXPECT_FALSE(std::filesystem::exists("--help"));
    }
    EXPECT_EQ(run_flitool({"help", "paint"}).exit_status, 2);
}

TEST(FlitoolOptions, UnknownOptionsAreErrorsNeverNames) {
    for (const char* command : COMMANDS) {
        for (const char* option : {"--bogus", "-x", "--json=1"}) {
            SCOPED_TRACE(std::string(command) + " " + option);
            const ProgramRun run = run_flitool({command, option, "some.file"});
            EXPECT_EQ(run.exit_status, 2);
            EXPECT_EQ(run.out, "");
            // One newline means the complaint and the usage share a single line.
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            EXPECT_NE(run.err.find("(usage: flitool " + std::string(command)), std::string::npos) << run.err;
        }
    }
}

// The name must reach flitool with its dash first, so a shell changes into the folder; given as a
// full path it would start with the folder and never look like an option.
TEST(FlitoolOptions, DoubleDashEndsTheOptions) {
    const std::string dir = fixture_temp_dir();
    ASSERT_EQ(run_flitool({"demo", dir}).exit_status, 0);
    std::filesystem::copy_file(dir + "/demo.fli", dir + "/-odd.fli");
    const std::string flitool = flitool_program();
    const ProgramRun run =
        run_program({"/bin/sh", "-c", "cd '" + dir + "' && '" + flitool + "' info -- -odd.fli"}, {}, dir);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("-odd.fli: ", 0), 0u) << run.out;
}

TEST(FlitoolOptions, VersionIsTheProjectVersion) {
    const ProgramRun run = run_flitool({"--version"});
    EXPECT_EQ(run.exit_status, 0);
    // The version macro must be a string literal, since it is joined to its neighbours at compile
    // time.
    EXPECT_EQ(run.out, "flitool " TRELK_VERSION "\n");
}

}  // namespace
