// SPDX-License-Identifier: MIT
// File names and directories over POSIX.
//
// The host has one tree and no drive letters; it is shown as drive C: (2).
// A "C:" or "c:" prefix is accepted, any other drive fails the drive step.
// Paths after the prefix are handed to the host as they stand.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pcsvc/file_services.h"

namespace {

constexpr int HOST_DRIVE = 2;  // C:
// Longest directory text DOS reports, without drive and leading backslash.
constexpr size_t DIRECTORY_TEXT_MAX = 63;

int drive_current() {
    return HOST_DRIVE;
}

// The drive steps: does the drive exist, and make it current. Only the host
// drive exists, and it is always current.
bool drive_check(int drive) {
    return drive == HOST_DRIVE;
}
bool drive_select(int drive) {
    return drive == HOST_DRIVE;
}
void drive_restore(int drive) {
    (void)drive;
}

}  // namespace

int16_t file_delete(const char* name) {
    // DOS refuses to delete a read-only file; here that is one whose owner
    // may not write it, as the directory search reports it.
    struct stat info;
    if (lstat(name, &info) == 0 && (info.st_mode & S_IWUSR) == 0) return 0;
    return unlink(name) == 0 ? 1 : 0;
}

int16_t file_exists(const char* name) {
    FileHandle handle = file_open(name, 0);
    if (handle == 0) return 0;
    file_close(handle);
    return 1;
}

int16_t file_rename(const char* old_name, const char* new_name) {
    // DOS refuses to rename onto a name that already exists; POSIX rename
    // would replace it.
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, old_name, AT_FDCWD, new_name, RENAME_NOREPLACE) == 0) return 1;
    if (errno != EINVAL && errno != ENOSYS) return 0;
#endif
    struct stat existing;
    if (lstat(new_name, &existing) == 0) return 0;
    return std::rename(old_name, new_name) == 0 ? 1 : 0;
}

int16_t dir_create(const char* name) {
    return mkdir(name, 0777) == 0 ? 1 : 0;
}

int16_t dir_remove(const char* name) {
    return rmdir(name) == 0 ? 1 : 0;
}

int16_t dir_change(const char* path) {
    const int kept = drive_current();
    if (path[0] == '\0') return 1;
    if (path[1] == ':') {
        int letter = static_cast<unsigned char>(path[0]);
        if (letter >= 'a' && letter <= 'z') letter -= 32;
        const int drive = letter - 'A';
        if (!drive_check(drive)) return 0;
        if (!drive_select(drive)) return 0;
        path += 2;
    }
    if (path[0] == '\0') return 1;
    if (chdir(path) == 0) return 1;
    drive_restore(kept);
    return 0;
}

// Writes "C:\" and the working directory without its leading '/', with the
// host's '/' separators shown as they are: at most 3 + 63 + 1 = 67 bytes. A
// directory text longer than the 63 characters DOS can report fails, and
// nothing is written.
int16_t dir_current(char* output) {
    const int drive = drive_current();
    if (drive < 0) return 0;
    char work[4096];
    if (getcwd(work, sizeof work) == nullptr) return 0;
    const char* text = work[0] == '/' ? work + 1 : work;
    const size_t length = std::strlen(text);
    if (length > DIRECTORY_TEXT_MAX) return 0;
    output[0] = static_cast<char>('A' + drive);
    output[1] = ':';
    output[2] = '\\';
    std::memcpy(output + 3, text, length + 1);
    return 1;
}
