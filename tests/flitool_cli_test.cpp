// flitool's command line end to end: help, usage and option handling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/media_fixture.h"

namespace {

// Where each command's line starts in the help text, or npos.
size_t command_line_at(const std::string& help, const std::string& command) {
    return help.find("\n  flitool " + command + " ");
}

TEST(FlitoolHelp, ListsEveryCommandOnStandardOutputInReadingOrder) {
    for (const char* flag : {"--help", "-h"}) {
        const ProgramRun run = run_flitool({flag});
        EXPECT_EQ(run.exit_status, 0) << flag;
        EXPECT_EQ(run.err, "") << flag;
        size_t previous = 0;
        for (const char* command : {"demo", "info", "dump", "make", "export", "voc"}) {
            const size_t at = command_line_at(run.out, command);
            ASSERT_NE(at, std::string::npos) << flag << ": " << command << " missing from\n" << run.out;
            EXPECT_GT(at, previous) << command << " out of order";
            previous = at;
        }
    }
}

TEST(FlitoolHelp, NoCommandOrAnUnknownOneIsAnErrorWithTheListOnStandardError) {
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"play"}}) {
        const ProgramRun run = run_flitool(arguments);
        EXPECT_EQ(run.exit_status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(command_line_at(run.err, "make"), std::string::npos) << run.err;
    }
}

}  // namespace
