// SPDX-License-Identifier: MIT
#include "tests/outputs_fixture.h"

#include <fcntl.h>
#include <spawn.h>

#include <filesystem>

#include "tests/fli_fixture.h"

namespace fs = std::filesystem;

// Gives the output tests their inputs, ways to run flitool or a shell line, and a count of entries
// whose names contain ".flitool-". SetUp runs the demo before it names the demo's files, so a
// failed run stops there. spawn_flitool returns while its child may still be running, so waiting
// for the pid is left to the caller.
int count_temporaries(const std::string& dir) {
    int count = 0;
    std::error_code failure;
    // The error_code overloads report through `failure` instead of throwing: a `dir` that cannot
    // be opened gives 0, and a failed step ends the loop with the count so far.
    for (fs::recursive_directory_iterator entry(dir, failure), end; !failure && entry != end;
         entry.increment(failure)) {
        if (entry->path().filename().string().find(".flitool-") != std::string::npos) ++count;
    }
    return count;
}

pid_t spawn_flitool(const std::vector<std::string>& arguments) {
    std::vector<std::string> args{flitool_program()};
    args.insert(args.end(), arguments.begin(), arguments.end());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawn returns an error number and may leave pid unspecified on failure, so pid is set
    // back to -1.
    if (posix_spawn(&pid, args[0].c_str(), &actions, nullptr, c_strings(args).data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

ProgramRun shell(const std::string& line) {
    static const std::string capture_dir = fixture_temp_dir();
    return run_program({"/bin/bash", "-c", line}, {}, capture_dir, 120);
}

std::string shell_word(const std::string& text) {
    return "'" + text + "'";
}

void OutputsTest::SetUp() {
    dir_ = fixture_temp_dir();
    const ProgramRun demo = run_flitool({"demo", dir_ + "/demo"});
    ASSERT_EQ(demo.exit_status, 0) << demo.err;
    fli_ = dir_ + "/demo/demo.fli";
    voc_ = dir_ + "/demo/demo.voc";
    std::vector<FixtureImage> images;
    for (int i = 0; i < 4; ++i) images.push_back(fixture_test_image(i));
    short_fli_ = dir_ + "/short.fli";
    ASSERT_TRUE(fixture_write_file(short_fli_, fixture_animation(images, 5)));
}
