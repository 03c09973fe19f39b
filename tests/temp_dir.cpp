// SPDX-License-Identifier: MIT
#include "tests/temp_dir.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct MadeFolders {
    pid_t owner = 0;  // the process that made them; a forked child must not remove them
    std::vector<std::string> paths;
};

MadeFolders& made_folders() {
    static MadeFolders folders;
    return folders;
}

// A test may take away write or search permission inside its folder (to
// check a refusal); give it back so that removal can reach everything.
void allow_removal(const fs::path& folder) {
    std::error_code ignored;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto it = fs::recursive_directory_iterator(folder, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
}

void remove_made_folders() {
    MadeFolders& folders = made_folders();
    if (folders.owner != getpid()) return;
    for (const std::string& path : folders.paths) {
        allow_removal(path);
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
}

std::string temp_root() {
    const char* tmpdir = std::getenv("TMPDIR");
    return tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
}

constexpr const char* FOLDER_PREFIX = "trelk-test-";

// A test program killed before its end (a test run's time limit, a crash)
// cannot remove its folders. Each folder's name carries the process that made
// it, so the next test program removes those whose process is gone.
void remove_orphaned_folders() {
    std::error_code ignored;
    for (const fs::directory_entry& entry : fs::directory_iterator(temp_root(), ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(FOLDER_PREFIX, 0) != 0) continue;
        const std::string rest = name.substr(std::char_traits<char>::length(FOLDER_PREFIX));
        const size_t dash = rest.find('-');
        if (dash == 0 || dash == std::string::npos || rest.find_first_not_of("0123456789") != dash) {
            continue;
        }
        if (fs::exists("/proc/" + rest.substr(0, dash), ignored)) continue;
        allow_removal(entry.path());
        fs::remove_all(entry.path(), ignored);
    }
}

}  // namespace

std::string fixture_temp_dir() {
    MadeFolders& folders = made_folders();
    if (folders.paths.empty()) remove_orphaned_folders();
    std::string pattern = temp_root() + "/" + FOLDER_PREFIX + std::to_string(getpid()) + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror(pattern.c_str());
        std::abort();
    }
    if (folders.paths.empty()) {
        folders.owner = getpid();
        std::atexit(remove_made_folders);
    }
    folders.paths.push_back(pattern);
    return pattern;
}
