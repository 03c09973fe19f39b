#include "tools/media/replacing_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

mode_t default_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

ReplacingOutput::ReplacingOutput(const std::string& target) : target_(target) {
    mode_t mode = default_file_mode();
    struct stat existing {};
    if (stat(target.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            error_ = target + ": is a directory";
            return;
        }
        if (!S_ISREG(existing.st_mode)) {
            in_place_ = true;
            ready_ = true;
            write_path_ = target;
            return;
        }
        // Replace what a symbolic link points to, not the link.
        char resolved[PATH_MAX];
        if (realpath(target.c_str(), resolved) != nullptr) target_ = resolved;
        mode = existing.st_mode & 07777;
    }
    // A hidden name in the same directory, so that the rename stays on one
    // file system and is atomic.
    const size_t name_start = target_.rfind('/') == std::string::npos ? 0 : target_.rfind('/') + 1;
    const std::string pattern = target_.substr(0, name_start) + "." + target_.substr(name_start) + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        error_ = target + ": " + std::strerror(errno);
        return;
    }
    fchmod(fd, mode);
    close(fd);
    write_path_ = name.data();
    pending_ = true;
    ready_ = true;
}

ReplacingOutput::ReplacingOutput(ReplacingOutput&& other) noexcept
    : target_(std::move(other.target_)),
      write_path_(std::move(other.write_path_)),
      error_(std::move(other.error_)),
      ready_(other.ready_),
      in_place_(other.in_place_),
      pending_(other.pending_) {
    other.pending_ = false;
}

ReplacingOutput::~ReplacingOutput() {
    if (pending_) unlink(write_path_.c_str());
}

bool ReplacingOutput::commit() {
    if (!ready_) return false;
    if (in_place_ || !pending_) return true;
    // The new contents reach the disk before they take the target's name,
    // so that a crash cannot leave a short file under it.
    const int fd = open(write_path_.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && fsync(fd) == 0;
    const int reason = errno;
    if (fd >= 0) close(fd);
    if (!synced) {
        error_ = target_ + ": " + std::strerror(reason);
        return false;
    }
    if (std::rename(write_path_.c_str(), target_.c_str()) != 0) {
        error_ = target_ + ": " + std::strerror(errno);
        return false;
    }
    pending_ = false;
    return true;
}
