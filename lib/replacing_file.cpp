// SPDX-License-Identifier: MIT
#include "lib/replacing_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pcsvc/temporary_stem.h"
#include "trelk/status.h"

namespace {

// Creates a randomly named file in the target's folder and later renames it over the target. A
// successful open hands the caller two malloc'd paths and an open descriptor; the caller writes
// through the descriptor and then ends with either commit or discard, which both release all
// three. A failed open leaves nothing to release. Commit itself finishes through discard, which
// tells from the null and -1 fields what is already done.
constexpr int CREATE_ATTEMPTS = 100;
constexpr int NAME_LETTERS = 6;
constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";

char* copy_text(const char* text) {
    const size_t bytes = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(bytes));
    if (copy != nullptr) std::memcpy(copy, text, bytes);
    return copy;
}

constexpr char MARK[] = ".trelk-";

// ".NAME.trelk-XXXXXX" in the target's folder, with random letters; a hash
// of NAME stands for it where the whole would be too long a file name.
bool make_temporary_name(const char* target, char* name, size_t room) {
    const char* slash = std::strrchr(target, '/');
    // The folder part keeps its slash: "/a/b.fli" gives 3 bytes, "/a/", and a bare name gives 0,
    // which puts the temporary file in the current folder.
    const int folder_bytes = slash == nullptr ? 0 : static_cast<int>(slash - target + 1);
    const char* file = target + folder_bytes;
    char hash[TEMPORARY_STEM_HASH_BYTES];
    if (temporary_stem_hashed(file, std::strlen(file), 1 + (sizeof MARK - 1) + NAME_LETTERS, hash))
        file = hash;
    unsigned char random[NAME_LETTERS];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return false;
    char letters[NAME_LETTERS + 1];
    for (int i = 0; i < NAME_LETTERS; ++i) letters[i] = LETTERS[random[i] % (sizeof LETTERS - 1)];
    letters[NAME_LETTERS] = '\0';
    const int written = std::snprintf(name, room, "%.*s.%s%s%s", folder_bytes, target, file, MARK, letters);
    // snprintf returns the length the whole name needs, so a name cut to fit is refused here.
    return written > 0 && static_cast<size_t>(written) < room;
}

}  // namespace

int replacing_file_open(const char* target, ReplacingFile* file) {
    *file = ReplacingFile{nullptr, nullptr, -1};
    struct stat existing {};
    const bool exists = stat(target, &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) return TRELK_ERR_CREATE;
    char resolved[PATH_MAX];
    // A link is followed first, since renaming over the link itself would replace the link and not
    // its file.
    file->target = copy_text(exists && realpath(target, resolved) != nullptr ? resolved : target);
    if (file->target == nullptr) return TRELK_ERR_NO_MEMORY;
    char name[PATH_MAX];
    for (int attempt = 0; attempt < CREATE_ATTEMPTS && file->descriptor < 0; ++attempt) {
        if (!make_temporary_name(file->target, name, sizeof name)) break;
        // The mode the umask gives a new file, taken without changing the umask.
        file->descriptor = open(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        // Only a name already taken, which O_EXCL refuses to open, earns another try with fresh
        // letters.
        if (file->descriptor < 0 && errno != EEXIST) break;
    }
    if (file->descriptor >= 0) file->temporary = copy_text(name);
    if (file->temporary == nullptr) {
        if (file->descriptor >= 0) {
            // The copy of the name failed, so discard could not find this file later; it has to go
            // now.
            close(file->descriptor);
            unlink(name);
        }
        std::free(file->target);
        *file = ReplacingFile{nullptr, nullptr, -1};
        return TRELK_ERR_CREATE;
    }
    if (exists && S_ISREG(existing.st_mode)) fchmod(file->descriptor, existing.st_mode & 07777);
    return TRELK_OK;
}

int replacing_file_commit(ReplacingFile* file) {
    // On the disk before it takes the name, so that a crash cannot leave a
    // short file there.
    bool done = fsync(file->descriptor) == 0;
    // close stands first in the condition so that it runs even after a failed fsync.
    done = close(file->descriptor) == 0 && done;
    file->descriptor = -1;
    done = done && std::rename(file->temporary, file->target) == 0;
    if (done) {
        std::free(file->temporary);
        // The file now bears the target's name; null keeps discard from unlinking the old one.
        file->temporary = nullptr;
    }
    replacing_file_discard(file);
    return done ? TRELK_OK : TRELK_ERR_WRITE;
}

void replacing_file_discard(ReplacingFile* file) {
    if (file->descriptor >= 0) close(file->descriptor);
    if (file->temporary != nullptr) unlink(file->temporary);
    std::free(file->temporary);
    std::free(file->target);
    *file = ReplacingFile{nullptr, nullptr, -1};
}
