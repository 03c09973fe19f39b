// Writing a file so that its name shows either what was there before or the
// whole new file, never a broken one: the new contents go to a temporary
// file beside the target, which takes the target's name only on commit.
#pragma once
#include <string>

class ReplacingOutput {
public:
    explicit ReplacingOutput(const std::string& target);
    ~ReplacingOutput();  // removes the temporary file unless committed
    ReplacingOutput(ReplacingOutput&& other) noexcept;
    ReplacingOutput(const ReplacingOutput&) = delete;
    ReplacingOutput& operator=(const ReplacingOutput&) = delete;
    ReplacingOutput& operator=(ReplacingOutput&&) = delete;

    // False when no temporary file could be made beside the target (missing
    // or read-only directory), or the target is a directory.
    bool ready() const { return ready_; }
    // Why not ready, or why commit failed.
    const std::string& error() const { return error_; }
    // Where to write. A target that exists and is not a regular file (a
    // device such as /dev/full, a pipe) is written in place: renaming over it
    // would replace the device itself.
    const std::string& write_path() const { return write_path_; }
    bool commit();

private:
    std::string target_;
    std::string write_path_;
    std::string error_;
    bool ready_ = false;
    bool in_place_ = false;
    bool pending_ = false;  // a temporary file exists that is ours to remove
};
