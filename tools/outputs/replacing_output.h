// SPDX-License-Identifier: MIT
// Writing a file so that its name shows either what was there before or the
// whole new file, never a broken one: the new contents go to a temporary
// file beside the target, made by this run alone (O_EXCL | O_NOFOLLOW) and
// written through the descriptor that made it, which takes the target's
// name only on commit. A run ended by SIGINT or SIGTERM removes it too.
#pragma once
#include <cstdio>
#include <string>

// What a symbolic link at the output's name stands for.
enum class LinkAtOutput {
    // The user named the link: the file it points to is replaced, as an
    // editor saving through a link does.
    REPLACE_TARGET,
    // The name is one of many a command picks inside a folder: the link
    // itself is replaced and what it points to is never written.
    REPLACE_LINK,
};

class ReplacingOutput {
public:
    explicit ReplacingOutput(const std::string& target, LinkAtOutput links = LinkAtOutput::REPLACE_TARGET);
    ~ReplacingOutput();  // removes the temporary file unless committed
    ReplacingOutput(ReplacingOutput&& other) noexcept;
    ReplacingOutput(const ReplacingOutput&) = delete;
    ReplacingOutput& operator=(const ReplacingOutput&) = delete;
    ReplacingOutput& operator=(ReplacingOutput&&) = delete;

    // False when no temporary file could be made beside the target (missing
    // or read-only folder), or the target is a folder.
    bool ready() const { return fd_ >= 0; }
    // Why not ready, or why commit failed; it starts with the target's name.
    const std::string& error() const { return error_; }
    // The descriptor to write through, open for reading and writing. A
    // target that exists and is not a regular file (a device such as
    // /dev/full, a pipe) is written in place: renaming over it would
    // replace the device itself.
    int fd() const { return fd_; }
    // The descriptor as a buffered stream, made on the first call; commit
    // flushes and closes it.
    std::FILE* stream();
    // The name the user gave, for messages.
    const std::string& target() const { return target_; }
    // Why a write through fd() came up short: a short write carries no
    // reason, so one more byte is tried where it stopped and the host's
    // answer (a full disk, a size limit) is returned, with ": " before it;
    // empty when that byte goes in. Only for an output being given up.
    std::string short_write_reason();
    // Everything written reaches the disk, the file takes the target's name
    // and the folder's entry is synced.
    bool commit();

private:
    bool fail(int reason);
    void discard();

    std::string target_;      // as given
    std::string final_path_;  // what is replaced: the link's target or the name itself
    std::string temporary_;   // empty when writing in place
    std::string error_;
    int fd_ = -1;
    std::FILE* stream_ = nullptr;
    int cleanup_id_ = -1;  // the temporary file's entry for an interrupted run
};

// fsync of the folder holding `path`, so that a rename in it survives a crash.
bool sync_folder_of(const std::string& path);
// The mode a new file gets here: 0666 less the umask.
unsigned default_file_mode();
// The mode a new folder gets here: 0777 less the umask.
unsigned default_folder_mode();
