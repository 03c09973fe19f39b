// SPDX-License-Identifier: MIT
// What an interrupted writer leaves behind: nothing. Each temporary file or
// folder a run makes is registered while it exists; a thread of its own
// takes SIGINT, SIGTERM and SIGHUP, removes every registered entry, and then
// ends the process by the same signal, so that the shell sees the status it
// expects (130 for Ctrl-C).
#pragma once
#include <mutex>
#include <string>

// Blocks the signals in this thread, and so in every thread started after
// it, and starts the thread that takes them. Call before any other thread
// starts. Without it the registry is kept but nothing takes the signals.
void interrupt_cleanup_start();

// While held, no cleanup runs: an entry is made and registered, or renamed
// and forgotten, under it, so that a signal never comes between the two.
std::unique_lock<std::recursive_mutex> interrupt_cleanup_hold();

enum class CleanupEntry {
    ONE_FILE,
    FOLDER,        // a folder of this run's own, removed with all it holds
    EMPTY_FOLDER,  // a folder this run made for its outputs, removed when empty
};

// Registers the entry `name` in the folder open as `folder_fd` (AT_FDCWD for
// a name from the working folder), which must stay open until the entry is
// forgotten; returns what forgets it. Entries go in the reverse of the
// order they came, so a folder goes after what was made in it.
int interrupt_cleanup_add(int folder_fd, const std::string& name, CleanupEntry kind);
// Forgets an entry (no-op for -1): it was removed or took its real name.
void interrupt_cleanup_forget(int id);
