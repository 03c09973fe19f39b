#include "tests/temp_dir.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

}  // namespace

std::string fixture_temp_dir() {
    std::string pattern = temp_root() + "/trelk-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror(pattern.c_str());
        std::abort();
    }
    MadeFolders& folders = made_folders();
    if (folders.paths.empty()) {
        folders.owner = getpid();
        std::atexit(remove_made_folders);
    }
    folders.paths.push_back(pattern);
    return pattern;
}
