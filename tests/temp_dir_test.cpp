// SPDX-License-Identifier: MIT
// The test folders of a killed test program are removed by the next one;
// those of running programs and other names are left alone.
#include "tests/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// The number of a process that has just ended.
pid_t ended_process() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

}  // namespace

// This must be the program's first call of fixture_temp_dir: only the first
// one looks for orphans.
TEST(TempDir, FirstFolderRemovesThoseOfEndedProgramsOnly) {
    const char* outer = std::getenv("TMPDIR");
    const fs::path root = fs::path(outer != nullptr && *outer != '\0' ? outer : "/tmp") /
                          ("trelk-temp-dir-test-" + std::to_string(getpid()));
    fs::create_directories(root);
    ASSERT_EQ(setenv("TMPDIR", root.c_str(), 1), 0);

    const fs::path orphan = root / ("trelk-test-" + std::to_string(ended_process()) + "-abc123");
    const fs::path running = root / ("trelk-test-" + std::to_string(getppid()) + "-abc123");
    const fs::path unnamed = root / "trelk-test-abc123";
    const fs::path other = root / "someone-else-123-abc";
    for (const fs::path& folder : {orphan, running, unnamed, other}) fs::create_directories(folder / "inner");
    // A folder the killed test had made unreadable goes as well.
    fs::permissions(orphan / "inner", fs::perms::none);

    const std::string made = fixture_temp_dir();
    EXPECT_TRUE(fs::is_directory(made));
    EXPECT_EQ(fs::path(made).parent_path(), root);
    EXPECT_EQ(fs::path(made).filename().string().rfind("trelk-test-" + std::to_string(getpid()) + "-", 0),
              0u);
    EXPECT_FALSE(fs::exists(orphan));
    EXPECT_TRUE(fs::exists(running / "inner"));
    EXPECT_TRUE(fs::exists(unnamed / "inner"));
    EXPECT_TRUE(fs::exists(other / "inner"));

    fs::remove_all(made);
    fs::remove_all(root);
    if (outer != nullptr) {
        setenv("TMPDIR", outer, 1);
    } else {
        unsetenv("TMPDIR");
    }
}
