// SPDX-License-Identifier: MIT
// Writing a folder of files as one set: a kill or a failure at any moment
// leaves the folder's old set or the whole new one, never a mix.
//
// The files are written into a hidden folder made for this run. When the
// target folder is new, or holds nothing but files named like the set's
// (and our own temporaries), the hidden folder is made beside it and takes
// its place in one rename (an exchange when it exists), after which the old
// folder is removed. When the target holds other files too, the hidden
// folder is made inside it and each file is renamed into place at the end,
// and files of an earlier set that the new one does not have are removed
// only then; a move that fails puts back the files moved before it. A link
// at one of the set's names is replaced, never followed. An input found in
// the folder under a name of the set is never replaced, swept or moved, nor
// is a file there of another kind than the set's unless forced. A run ended
// by SIGINT or SIGTERM takes the hidden folder away.
#pragma once
#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tools/outputs/output_kind.h"

class FrameSetOutput {
public:
    // `is_set_member` tells the names this kind of set uses, so that a folder
    // holding only those may be replaced whole and stale members removed.
    // `inputs` are the files the set is made from; `kind` is what its files
    // are, and `force` lets a file of another kind under a member's name go.
    FrameSetOutput(const std::string& folder, std::function<bool(const std::string&)> is_set_member,
                   std::vector<std::string> inputs, OutputKind kind, bool force);
    ~FrameSetOutput();  // takes away the hidden folder unless committed
    FrameSetOutput(const FrameSetOutput&) = delete;
    FrameSetOutput& operator=(const FrameSetOutput&) = delete;

    bool ready() const { return staging_fd_ >= 0; }
    const std::string& error() const { return error_; }

    // Makes `name` in the set and calls `write` with it open; the file is
    // closed, and any failure to write it reported, before this returns.
    // `write` returns false with its own reason in `error`.
    bool write_file(const std::string& name, const std::function<bool(std::FILE*, std::string*)>& write,
                    std::string* error);
    bool commit();

private:
    enum class Placement { NEW_FOLDER, REPLACE_FOLDER, FILE_BY_FILE };

    bool fail(const std::string& what, int reason);
    bool make_staging(int parent_fd, const std::string& near_name);
    bool is_input_at(int folder_fd, const std::string& name) const;
    bool is_old_member(int folder_fd, const std::string& name) const;
    bool holds_only_the_set(int folder_fd) const;
    bool move_file_in(const std::string& name, bool* exchanged);
    void put_back(const std::vector<std::pair<std::string, bool>>& moved);
    bool move_files_in();
    void remove_staging();
    void forget_staging();

    std::string folder_;         // as the user gave it, for messages
    std::string parent_, name_;  // where the folder is and its name there
    std::function<bool(const std::string&)> is_set_member_;
    std::vector<std::string> inputs_;
    std::vector<std::pair<dev_t, ino_t>> input_files_;
    OutputKind kind_;
    bool force_;
    Placement placement_ = Placement::NEW_FOLDER;
    int parent_fd_ = -1, folder_fd_ = -1, staging_fd_ = -1, staging_parent_fd_ = -1;
    std::string staging_name_;
    int cleanup_id_ = -1;  // the hidden folder's entry for an interrupted run
    std::vector<std::string> written_;
    std::string error_;
};
