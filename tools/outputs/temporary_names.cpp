// SPDX-License-Identifier: MIT
#include "tools/outputs/temporary_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <random>
#include <set>

#include "pcsvc/temporary_stem.h"

namespace {

// Builds and recognises the temporary names, and removes old entries that bear them. Both
// directions rely on the constants below, so leftovers named under other values are not
// recognised. The sweep tests an entry's name, age, kind and lock before removing it; for folders,
// remove_own_folder and remove_folder_entries call each other to empty them from the bottom up,
// working relative to open folder descriptors.
constexpr char MARK[] = ".flitool-";
// sizeof counts the terminating zero, so one is taken off: 9 characters.
constexpr size_t MARK_LENGTH = sizeof MARK - 1;
constexpr size_t RANDOM_LENGTH = 6;
constexpr char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// The part of the temporary name that tells whose it is: the file's own name,
// or its hash where that would make the whole too long.
std::string temporary_stem(const std::string& file) {
    // The third argument is what the full name adds around the stem: 1 for the dot, 9 for the mark
    // and 6 random characters, 16 in all.
    char hash[TEMPORARY_STEM_HASH_BYTES];
    return temporary_stem_hashed(file.data(), file.size(), 1 + MARK_LENGTH + RANDOM_LENGTH, hash) ? hash
                                                                                                  : file;
}

bool is_letter_or_digit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// True when the entry is ours to remove: no process holds its lock.
bool unlocked(int fd) {
    // LOCK_NB makes the call fail at once instead of waiting for a running writer to finish.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
    flock(fd, LOCK_UN);
    return true;
}

void remove_folder_entries(int folder_fd) {
    // closedir also closes the descriptor it was given, so it gets a duplicate and folder_fd stays
    // usable for the *at calls.
    DIR* listing = fdopendir(dup(folder_fd));
    if (listing == nullptr) return;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        // Following ".." would climb out of the folder and empty its parent.
        if (name == "." || name == "..") continue;
        struct stat info {};
        if (fstatat(folder_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            remove_own_folder(folder_fd, name);
        } else {
            unlinkat(folder_fd, name.c_str(), 0);
        }
    }
    closedir(listing);
}

}  // namespace

std::string temporary_name_for(const std::string& base) {
    // Seeded once per process; later names carry on the same sequence.
    static std::mt19937_64 random{std::random_device{}()};
    const size_t slash = base.rfind('/');
    // The slash stays with the folder: "out/a.flc" becomes "out/.a.flc.flitool-" and six
    // characters.
    const std::string folder = slash == std::string::npos ? "" : base.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? base : base.substr(slash + 1);
    std::string name = folder + "." + temporary_stem(file) + MARK;
    for (size_t i = 0; i < RANDOM_LENGTH; ++i) name += LETTERS[random() % (sizeof LETTERS - 1)];
    return name;
}

bool is_temporary_name(const std::string& name) {
    if (name.size() < 1 + MARK_LENGTH + RANDOM_LENGTH + 1 || name[0] != '.') return false;
    // The mark is located from the end, because the file's own name may contain it as well.
    // ".a.flitool-Ab12Cd" has 17 characters, the shortest length accepted, and its mark starts at
    // 17 - 6 - 9 = 2.
    const size_t mark = name.size() - RANDOM_LENGTH - MARK_LENGTH;
    if (name.compare(mark, MARK_LENGTH, MARK) != 0) return false;
    for (size_t i = mark + MARK_LENGTH; i < name.size(); ++i) {
        if (!is_letter_or_digit(name[i])) return false;
    }
    return true;
}

void sweep_stale_temporaries(const std::string& folder) {
    static std::set<std::string> swept;
    // The folder is noted before it is opened, so one that cannot be opened is not tried again in
    // this run.
    if (!swept.insert(folder).second) return;
    const int folder_fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd < 0) return;
    DIR* listing = fdopendir(dup(folder_fd));
    const time_t now = std::time(nullptr);
    while (listing != nullptr) {
        const dirent* entry = readdir(listing);
        if (entry == nullptr) break;
        const std::string name = entry->d_name;
        if (!is_temporary_name(name)) continue;
        struct stat info {};
        if (fstatat(folder_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // An age of exactly 60 seconds is old enough; a modification time in the future gives a
        // negative age and the entry stays.
        if (now - info.st_mtime < STALE_TEMPORARY_SECONDS) continue;
        if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) continue;
        // O_NONBLOCK keeps the open from waiting if a pipe has taken the name since the check
        // above.
        const int fd = openat(folder_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        if (unlocked(fd)) {
            if (S_ISDIR(info.st_mode)) {
                remove_own_folder(folder_fd, name);
            } else {
                unlinkat(folder_fd, name.c_str(), 0);
            }
        }
        close(fd);
    }
    if (listing != nullptr) closedir(listing);
    close(folder_fd);
}

void remove_own_folder(int parent_fd, const std::string& name) {
    const int fd = openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    remove_folder_entries(fd);
    close(fd);
    // AT_REMOVEDIR removes only an empty folder, so if an entry inside could not be deleted the
    // folder stays too.
    unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR);
}
