// SPDX-License-Identifier: MIT
#include "tools/outputs/replacing_output.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "tools/outputs/interrupt_cleanup.h"
#include "tools/outputs/temporary_names.h"

namespace {

// Puts new contents in a temporary file and renames it over the target on commit. The constructor
// settles the real path, sweeps old leftovers, then creates, registers and locks the temporary
// file; callers write through fd() or stream() and finish with commit(). Until the rename,
// discard() undoes the work, called by the destructor and by commit's failure paths. An empty
// temporary_ means there is nothing to rename or unlink.
constexpr int CREATE_ATTEMPTS = 100;

// "out/a.flc" gives "out", "/a.flc" gives "/" and a bare "a.flc" gives ".", so the result can be
// opened as a folder each time.
std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

namespace {

mode_t current_umask() {
    // umask() can only be read by setting it, so the old mask is put back at once.
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

}  // namespace

unsigned default_file_mode() {
    return 0666 & ~current_umask();
}

unsigned default_folder_mode() {
    return 0777 & ~current_umask();
}

bool sync_folder_of(const std::string& path) {
    const int fd = open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot sync folders
    close(fd);
    return synced;
}

ReplacingOutput::ReplacingOutput(const std::string& target, LinkAtOutput links)
    : target_(target), final_path_(target) {
    // stat looks through a link and lstat at the link itself. A link that points nowhere therefore
    // counts as not existing under REPLACE_TARGET, final_path_ stays the link's own name, and the
    // rename replaces the link.
    struct stat existing {};
    const bool exists = (links == LinkAtOutput::REPLACE_TARGET ? stat(target.c_str(), &existing)
                                                               : lstat(target.c_str(), &existing)) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        error_ = target + ": is a directory";
        return;
    }
    if (exists && !S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode) &&
        links == LinkAtOutput::REPLACE_TARGET) {
        // temporary_ stays empty on this path, so commit only flushes and closes. O_NOCTTY keeps a
        // terminal opened here from becoming the controlling one.
        fd_ = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) fail(errno);
        return;
    }
    if (exists && links == LinkAtOutput::REPLACE_TARGET) {
        // rename() replaces a link instead of following it, so the link survives only if the
        // resolved path is used. It also puts the temporary file in the real file's folder.
        char resolved[PATH_MAX];
        if (realpath(target.c_str(), resolved) != nullptr) final_path_ = resolved;
    }
    sweep_stale_temporaries(folder_of(final_path_));
    // The hold spans both creating the file and registering it, just as discard() and commit()
    // hold while they remove or rename it and forget the entry: file and entry change together.
    const auto held = interrupt_cleanup_hold();
    for (int attempt = 0; attempt < CREATE_ATTEMPTS && fd_ < 0; ++attempt) {
        temporary_ = temporary_name_for(final_path_);
        fd_ = open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Only a name already taken is worth another try; a missing or read-only folder would
        // refuse the next name too.
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        // errno is saved before later calls can change it. The name is cleared because this object
        // did not create that file: after EEXIST it belongs to someone else, and discard() would
        // unlink it.
        const int reason = errno;
        temporary_.clear();
        fail(reason);
        return;
    }
    cleanup_id_ = interrupt_cleanup_add(AT_FDCWD, temporary_, CleanupEntry::ONE_FILE);
    // A later run must not take the file for litter while we write it.
    flock(fd_, LOCK_EX | LOCK_NB);
    if (exists && S_ISREG(existing.st_mode)) {
        // Owner first: a change of owner clears the set-id bits of the mode.
        if (fchown(fd_, existing.st_uid, existing.st_gid) != 0) (void)!fchown(fd_, -1, existing.st_gid);
        // The mask 07777 keeps the permission, set-id and sticky bits and drops the file type.
        fchmod(fd_, existing.st_mode & 07777);
    } else {
        fchmod(fd_, default_file_mode());
    }
}

ReplacingOutput::ReplacingOutput(ReplacingOutput&& other) noexcept
    : target_(std::move(other.target_)),
      final_path_(std::move(other.final_path_)),
      temporary_(std::move(other.temporary_)),
      error_(std::move(other.error_)),
      fd_(other.fd_),
      stream_(other.stream_),
      cleanup_id_(other.cleanup_id_) {
    // The moved-from object still runs its destructor, which must find no descriptor to close and
    // no name to unlink. A moved-from string need not be empty, hence the explicit clear().
    other.fd_ = -1;
    other.stream_ = nullptr;
    other.temporary_.clear();
    other.cleanup_id_ = -1;
}

ReplacingOutput::~ReplacingOutput() {
    discard();
}

void ReplacingOutput::discard() {
    // Once fdopen has succeeded the stream owns the descriptor and fclose closes it too, so only
    // one of the two may be called.
    if (stream_ != nullptr) {
        std::fclose(stream_);
    } else if (fd_ >= 0) {
        close(fd_);
    }
    stream_ = nullptr;
    fd_ = -1;
    const auto held = interrupt_cleanup_hold();
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
    interrupt_cleanup_forget(cleanup_id_);
    cleanup_id_ = -1;
}

bool ReplacingOutput::fail(int reason) {
    error_ = target_ + ": " + std::strerror(reason);
    return false;
}

std::FILE* ReplacingOutput::stream() {
    if (stream_ == nullptr && fd_ >= 0) stream_ = fdopen(fd_, "wb");
    return stream_;
}

std::string ReplacingOutput::short_write_reason() {
    const char byte = 0;
    if (fd_ < 0 || write(fd_, &byte, 1) >= 0) return "";
    return std::string(": ") + std::strerror(errno);
}

bool ReplacingOutput::commit() {
    if (fd_ < 0) return false;
    if (stream_ != nullptr && (std::fflush(stream_) != 0 || std::ferror(stream_) != 0)) {
        // ferror can report a write that failed earlier, when errno may no longer say why; EIO
        // stands in if it is 0. The reason is saved before discard(), whose own calls can change
        // errno.
        const int reason = errno != 0 ? errno : EIO;
        discard();
        return fail(reason);
    }
    // The new contents reach the disk before they take the target's name,
    // so that a crash cannot leave a short file under it.
    if (!temporary_.empty() && fsync(fd_) != 0) {
        const int reason = errno;
        discard();
        return fail(reason);
    }
    // Some file systems report a failed write only on close, so its result counts. Both members
    // are reset before discard() can run, or it would close them a second time.
    const int closed = stream_ != nullptr ? std::fclose(stream_) : close(fd_);
    const int close_reason = errno;
    stream_ = nullptr;
    fd_ = -1;
    if (closed != 0) {
        discard();
        return fail(close_reason);
    }
    if (temporary_.empty()) return true;
    auto held = interrupt_cleanup_hold();
    if (std::rename(temporary_.c_str(), final_path_.c_str()) != 0) {
        const int reason = errno;
        discard();
        return fail(reason);
    }
    temporary_.clear();
    interrupt_cleanup_forget(cleanup_id_);
    cleanup_id_ = -1;
    held.unlock();
    // The rename has already happened, so false from here does not mean that the old contents are
    // still in place.
    if (!sync_folder_of(final_path_)) return fail(errno);
    return true;
}
