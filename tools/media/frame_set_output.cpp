/*
 * Builds a set of files in a hidden staging folder and moves it into the target on commit. The
 * constructor examines the target, picks one of three placements and makes the staging folder; a
 * failure that ends it early leaves `error_` set and `staging_fd_` at -1, which is what ready()
 * reports. write_file() then fills the staging folder and notes each name in `written_`, and
 * commit() renames either the whole folder or the noted files. The destructor removes what is
 * still staged.
 */
#include "tools/media/frame_set_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>

#include "tools/media/replacing_output.h"
#include "tools/media/temporary_names.h"

namespace {

constexpr int CREATE_ATTEMPTS = 100;

std::vector<std::string> folder_names(int folder_fd) {
    std::vector<std::string> names;
    // The stream owns the duplicate and closes it, so `folder_fd` stays open for the caller. A
    // duplicate shares its read position, and without the rewind a second listing would start
    // where the first ended.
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
                               std::function<bool(const std::string&)> is_set_member)
    : folder_(folder), is_set_member_(std::move(is_set_member)) {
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
    // Links are resolved so that the rename acts on the folder itself and not on a link to it.
    char resolved[PATH_MAX];
    if (exists && realpath(path.c_str(), resolved) != nullptr) path = resolved;
    const size_t slash = path.rfind('/');
    // "a/b/out" gives "a/b" and "out", "/out" gives "/" and "out", and a bare "out" has "." as its
    // parent.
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
    // The tests run left to right, so a staging folder is made beside the target only when the
    // first two hold. If making it fails, one inside the folder is tried instead.
    if (movable && holds_only_the_set(folder_fd_) && make_staging(parent_fd_, name_)) {
        placement_ = Placement::REPLACE_FOLDER;
        return;
    }
    placement_ = Placement::FILE_BY_FILE;
    if (!make_staging(folder_fd_, "export")) fail(folder, errno);
}

FrameSetOutput::~FrameSetOutput() {
    // This goes first, because `staging_parent_fd_` is a copy of one of the two descriptors closed
    // below.
    remove_staging();
    close_if_open(&folder_fd_);
    close_if_open(&parent_fd_);
}

bool FrameSetOutput::fail(const std::string& what, int reason) {
    error_ = what + ": " + std::strerror(reason);
    return false;
}

// Tries up to 100 names, moving on only when one is already taken; on failure the reason is left
// in errno for the caller.
bool FrameSetOutput::make_staging(int parent_fd, const std::string& near_name) {
    for (int attempt = 0; attempt < CREATE_ATTEMPTS; ++attempt) {
        const std::string name = temporary_name_for(near_name);
        if (mkdirat(parent_fd, name.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        staging_fd_ = openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (staging_fd_ < 0) {
            // The cleanup may change errno, which the caller still has to read.
            const int reason = errno;
            unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR);
            errno = reason;
            return false;
        }
        // A later run must not take the folder for litter while we fill it.
        flock(staging_fd_, LOCK_EX | LOCK_NB);
        staging_name_ = name;
        staging_parent_fd_ = parent_fd;
        return true;
    }
    errno = EEXIST;
    return false;
}

// Apart from our temporaries, a folder counts as foreign even when its name fits the set, which is
// made of files. One foreign entry is enough to rule out replacing the target whole.
bool FrameSetOutput::holds_only_the_set(int folder_fd) const {
    for (const std::string& name : folder_names(folder_fd)) {
        const bool ours = is_temporary_name(name) || (is_set_member_(name) && !is_folder_at(folder_fd, name));
        if (!ours) return false;
    }
    return true;
}

// After an exchange `staging_name_` names the old folder, so the same call then removes that one.
void FrameSetOutput::remove_staging() {
    if (staging_fd_ < 0) return;
    close_if_open(&staging_fd_);
    remove_own_folder(staging_parent_fd_, staging_name_);
}

bool FrameSetOutput::write_file(const std::string& name,
                                const std::function<bool(std::FILE*, std::string*)>& write,
                                std::string* error) {
    const std::string shown = folder_ + "/" + name;
    if (!ready()) return *error = error_, false;
    const int fd = openat(staging_fd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          default_file_mode());
    if (fd < 0) return *error = shown + ": " + std::strerror(errno), false;
    written_.push_back(name);
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        close(fd);
        return *error = shown + ": " + std::strerror(errno), false;
    }
    std::string why;
    const bool wrote = write(file, &why);
    // Cleared so that an errno left by `write` is not blamed on the flush. An earlier write error
    // that only ferror() still knows of leaves it at 0 and is reported as EIO.
    errno = 0;
    // Each file reaches the disk before the set takes its place.
    const bool flushed = std::fflush(file) == 0 && std::ferror(file) == 0 && fsync(fd) == 0;
    const int reason = errno != 0 ? errno : EIO;
    const bool closed = std::fclose(file) == 0;
    if (!wrote) return *error = shown + ": " + why, false;
    if (!flushed || !closed) return *error = shown + ": " + std::strerror(closed ? reason : errno), false;
    return true;
}

// Also serves a staging folder that lies beside the target: the constructor chose that place only
// when both were on one file system, so the files can still be renamed across.
bool FrameSetOutput::move_files_in() {
    const int target_fd = folder_fd_;
    for (const std::string& name : written_) {
        if (renameat(staging_fd_, name.c_str(), target_fd, name.c_str()) != 0) {
            return fail(folder_ + "/" + name, errno);
        }
    }
    // Members of the earlier set that the new one has not got go only now,
    // once every new file is in place.
    const std::set<std::string> kept(written_.begin(), written_.end());
    for (const std::string& name : folder_names(target_fd)) {
        if (is_set_member_(name) && !kept.contains(name) && !is_folder_at(target_fd, name)) {
            unlinkat(target_fd, name.c_str(), 0);
        }
    }
    if (fsync(target_fd) != 0 && errno != EINVAL) return fail(folder_, errno);
    remove_staging();
    return true;
}

bool FrameSetOutput::commit() {
    if (!ready()) return false;
    switch (placement_) {
        case Placement::FILE_BY_FILE:
            return move_files_in();
        case Placement::NEW_FOLDER:
            // Set before the rename, so that the folder does not show up under its real name with
            // the private 0700 it was made with.
            fchmod(staging_fd_, default_folder_mode());
            if (renameat(parent_fd_, staging_name_.c_str(), parent_fd_, name_.c_str()) != 0) {
                return fail(folder_, errno);
            }
            break;
        case Placement::REPLACE_FOLDER: {
            // A file the user put in the folder while we wrote keeps its place.
            if (!holds_only_the_set(folder_fd_)) return move_files_in();
            struct stat old {};
            if (fstat(folder_fd_, &old) == 0) {
                // The new folder takes over the old one's owner and group, or the group alone
                // where changing the owner is refused. The mode follows, because a change of owner
                // can clear the set-user and set-group bits.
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
            // Only after the sync: the old set must not be deleted while the swap could still be
            // lost in a crash.
            remove_staging();
            return true;
        }
    }
    // Closing it makes ready() false, so the destructor leaves the committed folder alone and a
    // second commit() returns false.
    close_if_open(&staging_fd_);
    staging_name_.clear();
    if (fsync(parent_fd_) != 0 && errno != EINVAL) return fail(folder_, errno);
    return true;
}
