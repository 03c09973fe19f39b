// SPDX-License-Identifier: MIT
#include "tools/outputs/frame_set_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

#include "tools/outputs/file_identity.h"
#include "tools/outputs/interrupt_cleanup.h"
#include "tools/outputs/replacing_output.h"
#include "tools/outputs/temporary_names.h"

namespace {

constexpr int CREATE_ATTEMPTS = 100;

std::vector<std::string> folder_names(int folder_fd) {
    std::vector<std::string> names;
    DIR* listing = fdopendir(dup(folder_fd));
    if (listing == nullptr) return names;
    rewinddir(listing);
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(listing);
    return names;
}

bool is_folder_at(int folder_fd, const std::string& name) {
    struct stat info {};
    return fstatat(folder_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
}

void close_if_open(int* fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

}  // namespace

FrameSetOutput::FrameSetOutput(const std::string& folder,
                               std::function<bool(const std::string&)> is_set_member,
                               std::vector<std::string> inputs, OutputKind kind, bool force)
    : folder_(folder),
      is_set_member_(std::move(is_set_member)),
      inputs_(std::move(inputs)),
      kind_(kind),
      force_(force) {
    for (const std::string& input : inputs_) {
        struct stat file {};
        if (stat(input.c_str(), &file) == 0) input_files_.emplace_back(file.st_dev, file.st_ino);
    }
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    struct stat info {};
    const bool exists = stat(path.c_str(), &info) == 0;
    if (exists && !S_ISDIR(info.st_mode)) {
        error_ = folder + ": not a directory";
        return;
    }
    if (!exists && lstat(path.c_str(), &info) == 0) {
        error_ = folder + ": a link to nothing";
        return;
    }
    char resolved[PATH_MAX];
    if (exists && realpath(path.c_str(), resolved) != nullptr) path = resolved;
    const size_t slash = path.rfind('/');
    parent_ = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    name_ = slash == std::string::npos ? path : path.substr(slash + 1);

    parent_fd_ = open(parent_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent_fd_ < 0) {
        fail(folder, errno);
        return;
    }
    sweep_stale_temporaries(parent_);
    if (!exists) {
        placement_ = Placement::NEW_FOLDER;
        if (!make_staging(parent_fd_, name_)) fail(folder, errno);
        return;
    }
    folder_fd_ = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd_ < 0) {
        fail(folder, errno);
        return;
    }
    sweep_stale_temporaries(path);
    // Beside the folder when it may be replaced whole and its parent lets us
    // write there; inside it otherwise. A folder that is a mount point, or
    // the one we were started in (a shell may stand in it), keeps its place.
    struct stat parent_info {
    }, here{};
    const bool movable = fstat(parent_fd_, &parent_info) == 0 && parent_info.st_dev == info.st_dev &&
                         !(stat(".", &here) == 0 && here.st_dev == info.st_dev && here.st_ino == info.st_ino);
    if (movable && holds_only_the_set(folder_fd_) && make_staging(parent_fd_, name_)) {
        placement_ = Placement::REPLACE_FOLDER;
        return;
    }
    placement_ = Placement::FILE_BY_FILE;
    if (!make_staging(folder_fd_, "export")) fail(folder, errno);
}

FrameSetOutput::~FrameSetOutput() {
    remove_staging();
    close_if_open(&folder_fd_);
    close_if_open(&parent_fd_);
}

bool FrameSetOutput::fail(const std::string& what, int reason) {
    error_ = what + ": " + std::strerror(reason);
    return false;
}

bool FrameSetOutput::make_staging(int parent_fd, const std::string& near_name) {
    const auto held = interrupt_cleanup_hold();
    for (int attempt = 0; attempt < CREATE_ATTEMPTS; ++attempt) {
        const std::string name = temporary_name_for(near_name);
        if (mkdirat(parent_fd, name.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        staging_fd_ = openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (staging_fd_ < 0) {
            const int reason = errno;
            unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR);
            errno = reason;
            return false;
        }
        // A later run must not take the folder for litter while we fill it.
        flock(staging_fd_, LOCK_EX | LOCK_NB);
        staging_name_ = name;
        staging_parent_fd_ = parent_fd;
        cleanup_id_ = interrupt_cleanup_add(parent_fd, name, CleanupEntry::FOLDER);
        return true;
    }
    errno = EEXIST;
    return false;
}

// By any link or name leading to it.
bool FrameSetOutput::is_input_at(int folder_fd, const std::string& name) const {
    struct stat file {};
    if (fstatat(folder_fd, name.c_str(), &file, 0) != 0) return false;
    return std::find(input_files_.begin(), input_files_.end(), std::make_pair(file.st_dev, file.st_ino)) !=
           input_files_.end();
}

// A file of an earlier set, which the new one may replace or remove.
bool FrameSetOutput::is_old_member(int folder_fd, const std::string& name) const {
    return is_set_member_(name) && !is_folder_at(folder_fd, name) && !is_input_at(folder_fd, name) &&
           existing_output_refusal(folder_ + "/" + name, kind_, force_, LinkAtOutput::REPLACE_LINK).empty();
}

bool FrameSetOutput::holds_only_the_set(int folder_fd) const {
    for (const std::string& name : folder_names(folder_fd)) {
        if (!is_temporary_name(name) && !is_old_member(folder_fd, name)) return false;
    }
    return true;
}

void FrameSetOutput::remove_staging() {
    if (staging_fd_ < 0) return;
    const auto held = interrupt_cleanup_hold();
    close_if_open(&staging_fd_);
    remove_own_folder(staging_parent_fd_, staging_name_);
    forget_staging();
}

void FrameSetOutput::forget_staging() {
    interrupt_cleanup_forget(cleanup_id_);
    cleanup_id_ = -1;
}

bool FrameSetOutput::write_file(const std::string& name,
                                const std::function<bool(std::FILE*, std::string*)>& write,
                                std::string* error) {
    const std::string shown = folder_ + "/" + name;
    if (!ready()) return *error = error_, false;
    if (std::string clash = output_replaces_input(shown, inputs_); !clash.empty()) {
        return *error = std::move(clash), false;
    }
    // A folder that exists may hold a file of the user's under this name.
    if (folder_fd_ >= 0) {
        if (std::string kept = existing_output_refusal(shown, kind_, force_, LinkAtOutput::REPLACE_LINK);
            !kept.empty()) {
            return *error = std::move(kept), false;
        }
    }
    // No file is added to the hidden folder while an interrupted run
    // empties it.
    auto held = interrupt_cleanup_hold();
    const int fd = openat(staging_fd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          default_file_mode());
    held.unlock();
    if (fd < 0) return *error = shown + ": " + std::strerror(errno), false;
    written_.push_back(name);
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        close(fd);
        return *error = shown + ": " + std::strerror(errno), false;
    }
    std::string why;
    const bool wrote = write(file, &why);
    errno = 0;
    // Each file reaches the disk before the set takes its place.
    const bool flushed = std::fflush(file) == 0 && std::ferror(file) == 0 && fsync(fd) == 0;
    const int reason = errno != 0 ? errno : EIO;
    const bool closed = std::fclose(file) == 0;
    if (!wrote) return *error = shown + ": " + why, false;
    if (!flushed || !closed) return *error = shown + ": " + std::strerror(closed ? reason : errno), false;
    return true;
}

// Moves one file of the set into the folder. An old file at its name is
// exchanged with it, so that it waits in the hidden folder until the whole
// set is in place; `exchanged` says so.
bool FrameSetOutput::move_file_in(const std::string& name, bool* exchanged) {
    const char* file = name.c_str();
    *exchanged = renameat2(staging_fd_, file, folder_fd_, file, RENAME_EXCHANGE) == 0;
    if (*exchanged) return true;
    if (errno == ENOENT) {
        if (renameat2(staging_fd_, file, folder_fd_, file, RENAME_NOREPLACE) == 0) return true;
        if (errno != EINVAL) return false;
    } else if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system that cannot exchange: the old file goes at once.
    return renameat(staging_fd_, file, folder_fd_, file) == 0;
}

// Undoes the moves, last first: each old file takes its name again.
void FrameSetOutput::put_back(const std::vector<std::pair<std::string, bool>>& moved) {
    for (auto step = moved.rbegin(); step != moved.rend(); ++step) {
        const char* file = step->first.c_str();
        if (step->second) {
            renameat2(staging_fd_, file, folder_fd_, file, RENAME_EXCHANGE);
        } else {
            renameat(folder_fd_, file, staging_fd_, file);
        }
    }
}

bool FrameSetOutput::move_files_in() {
    const int target_fd = folder_fd_;
    // A name the set cannot take is found before the first file moves.
    for (const std::string& name : written_) {
        if (is_folder_at(target_fd, name)) return fail(folder_ + "/" + name, EISDIR);
        if (is_input_at(target_fd, name))
            return error_ = output_replaces_input(folder_ + "/" + name, inputs_), false;
    }
    std::vector<std::pair<std::string, bool>> moved;
    for (const std::string& name : written_) {
        bool exchanged = false;
        if (!move_file_in(name, &exchanged)) {
            const int reason = errno;
            put_back(moved);
            return fail(folder_ + "/" + name, reason);
        }
        moved.emplace_back(name, exchanged);
    }
    // Members of the earlier set that the new one has not got go only now,
    // once every new file is in place.
    const std::set<std::string> kept(written_.begin(), written_.end());
    for (const std::string& name : folder_names(target_fd)) {
        if (!kept.contains(name) && is_old_member(target_fd, name)) unlinkat(target_fd, name.c_str(), 0);
    }
    if (fsync(target_fd) != 0 && errno != EINVAL) return fail(folder_, errno);
    remove_staging();
    return true;
}

bool FrameSetOutput::commit() {
    if (!ready()) return false;
    // An interrupted run waits until the set is in place or the old one is
    // back: taking the hidden folder away half moved would leave a mix.
    const auto held = interrupt_cleanup_hold();
    switch (placement_) {
        case Placement::FILE_BY_FILE:
            return move_files_in();
        case Placement::NEW_FOLDER: {
            fchmod(staging_fd_, default_folder_mode());
            if (renameat(parent_fd_, staging_name_.c_str(), parent_fd_, name_.c_str()) != 0) {
                return fail(folder_, errno);
            }
            forget_staging();
            break;
        }
        case Placement::REPLACE_FOLDER: {
            // A file the user put in the folder while we wrote keeps its place.
            if (!holds_only_the_set(folder_fd_)) return move_files_in();
            struct stat old {};
            if (fstat(folder_fd_, &old) == 0) {
                if (fchown(staging_fd_, old.st_uid, old.st_gid) != 0)
                    (void)!fchown(staging_fd_, -1, old.st_gid);
                fchmod(staging_fd_, old.st_mode & 07777);
            }
            if (renameat2(parent_fd_, staging_name_.c_str(), parent_fd_, name_.c_str(), RENAME_EXCHANGE) !=
                0) {
                // A file system that cannot exchange gets the files one by one.
                if (errno == EINVAL || errno == ENOSYS) return move_files_in();
                return fail(folder_, errno);
            }
            // The old set now sits under the hidden name, and goes.
            if (fsync(parent_fd_) != 0 && errno != EINVAL) return fail(folder_, errno);
            remove_staging();
            return true;
        }
    }
    close_if_open(&staging_fd_);
    staging_name_.clear();
    if (fsync(parent_fd_) != 0 && errno != EINVAL) return fail(folder_, errno);
    return true;
}
