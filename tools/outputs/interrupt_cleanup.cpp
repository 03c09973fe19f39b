// SPDX-License-Identifier: MIT
#include "tools/outputs/interrupt_cleanup.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <map>
#include <thread>

#include "tools/outputs/temporary_names.h"

namespace {

// Keeps the entries to remove in one map behind one lock, while a detached thread waits for a
// signal, removes them and ends the process. Adding, forgetting and cleaning up all take that
// lock, so a caller that holds it across several steps keeps the cleanup out until it lets go. An
// entry holds a descriptor and a name, and the descriptor is used only when the signal comes.
struct Entry {
    int folder_fd;
    std::string name;
    CleanupEntry kind;
};

// Recursive, because a caller that already holds the lock may add or forget an entry, which locks
// it again.
std::recursive_mutex& registry_lock() {
    static std::recursive_mutex lock;
    return lock;
}

std::map<int, Entry>& registry() {
    static std::map<int, Entry> entries;
    return entries;
}

sigset_t cleanup_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, signal);
    return signals;
}

[[noreturn]] void take_signals() {
    const sigset_t signals = cleanup_signals();
    int taken = 0;
    while (sigwait(&signals, &taken) != 0) {
    }
    // Waits for an entry being made or renamed, and is never let go: the
    // process ends here.
    registry_lock().lock();
    // Ids only rise, so walking the map backwards takes the newest entry first.
    for (auto last = registry().rbegin(); last != registry().rend(); ++last) {
        const Entry& entry = last->second;
        if (entry.kind == CleanupEntry::FOLDER) {
            remove_own_folder(entry.folder_fd, entry.name);
        } else {
            // With AT_REMOVEDIR a folder that still holds something is not removed, so its files
            // stay.
            unlinkat(entry.folder_fd, entry.name.c_str(),
                     entry.kind == CleanupEntry::ONE_FILE ? 0 : AT_REMOVEDIR);
        }
    }
    std::signal(taken, SIG_DFL);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, taken);
    // This thread inherited the blocked mask; without unblocking, the raised signal would stay
    // pending and not end the process.
    pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
    raise(taken);
    _exit(128 + taken);  // not reached: the signal's default ends the process
}

}  // namespace

void interrupt_cleanup_start() {
    const sigset_t signals = cleanup_signals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread(take_signals).detach();
}

std::unique_lock<std::recursive_mutex> interrupt_cleanup_hold() {
    return std::unique_lock<std::recursive_mutex>(registry_lock());
}

int interrupt_cleanup_add(int folder_fd, const std::string& name, CleanupEntry kind) {
    static int next_id = 0;
    const std::unique_lock<std::recursive_mutex> held = interrupt_cleanup_hold();
    registry()[next_id] = Entry{folder_fd, name, kind};
    return next_id++;
}

void interrupt_cleanup_forget(int id) {
    if (id < 0) return;
    const std::unique_lock<std::recursive_mutex> held = interrupt_cleanup_hold();
    registry().erase(id);
}
