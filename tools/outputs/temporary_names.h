// SPDX-License-Identifier: MIT
// Names of the temporary files and folders flitool writes beside an output
// before it takes its real name, and the sweep that removes the ones a
// killed run left behind.
#pragma once
#include <string>

// A hidden name in the same folder as `base`: ".BASE.flitool-XXXXXX" with six
// random letters and digits. Only the file part of `base` is used, and a
// hash of it stands in for it where BASE is too long for the name to fit.
std::string temporary_name_for(const std::string& base);
bool is_temporary_name(const std::string& file_name);

// How old a temporary entry must be before a later run takes it for litter.
constexpr int STALE_TEMPORARY_SECONDS = 60;

// Removes, once per folder and run, our temporary files and folders in
// `folder` that are older than STALE_TEMPORARY_SECONDS and that no running
// flitool holds (each run keeps an flock on what it is writing). Links and
// anything else of another kind are left alone.
void sweep_stale_temporaries(const std::string& folder);

// Removes a folder this run made and everything in it, without following
// links: a link inside goes, never what it points to.
void remove_own_folder(int parent_fd, const std::string& name);
