// SPDX-License-Identifier: MIT
// Runs a built program as a user would: its own environment, standard output
// and standard error captured apart, exit status and wall time recorded.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Starts a program with posix_spawn, sends its output and errors to two files in a directory the
// caller names, and gives back the status, texts and wall time. The RunningProgram constructor
// builds the environment and spawns; wait() polls for the end, reads both files and clears pid_.
// While pid_ is above 0 a child is still to be collected, which signal() and the destructor go by.
// Runs that share a capture directory overwrite each other's files, so it serves one run at a
// time.
extern char** environ;

struct ProgramRun {
    int exit_status = -1;  // -1 when the program did not exit by itself
    std::string out;
    std::string err;
    double seconds = 0;
};

// Environment changes for one run: a value replaces or adds the variable.
using EnvironmentChanges = std::map<std::string, std::string>;

// Inherited entries named in changes are dropped before the new ones are added, so a changed name
// does not appear twice. An empty value gives "NAME=", which sets the variable to nothing rather
// than removing it.
inline std::vector<std::string> environment_with(const EnvironmentChanges& changes) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (!changes.contains(text.substr(0, text.find('=')))) result.push_back(text);
    }
    for (const auto& [name, value] : changes) result.push_back(name + "=" + value);
    return result;
}

// The pointers lead into the strings' own buffers, so the vector must outlive them unchanged. The
// closing nullptr is how posix_spawn finds the end of both lists.
inline std::vector<char*> c_strings(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// A file that cannot be opened reads as an empty string.
inline std::string file_text(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A started program; wait() collects it.
class RunningProgram {
public:
    RunningProgram(std::vector<std::string> args, const EnvironmentChanges& changes,
                   const std::string& capture_dir)
        : out_path_(capture_dir + "/stdout.txt"), err_path_(capture_dir + "/stderr.txt") {
        std::vector<std::string> environment = environment_with(changes);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        start_ = std::chrono::steady_clock::now();
        // posix_spawn does not search PATH, so args[0] must be a path to the program.
        if (posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, c_strings(args).data(),
                        c_strings(environment).data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }

    // Waits at most `limit_seconds`, then kills the program.
    ProgramRun wait(double limit_seconds = 30) {
        ProgramRun run;
        if (pid_ <= 0) return run;
        int status = 0;
        for (;;) {
            const pid_t done = waitpid(pid_, &status, WNOHANG);
            run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
            if (done == pid_) break;
            if (run.seconds > limit_seconds) {
                kill(pid_, SIGKILL);
                // The blocking wait collects the killed child, so no zombie is left and its files
                // are final before they are read.
                waitpid(pid_, &status, 0);
                status = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The system may reuse a collected pid; clearing it keeps signal() off a stranger and
        // makes a second wait() return an empty run.
        pid_ = -1;
        if (status != -1 && WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
        run.out = file_text(out_path_);
        run.err = file_text(err_path_);
        return run;
    }

    // Sends the program a signal, as Ctrl-C in its terminal would.
    bool signal(int number) const { return pid_ > 0 && kill(pid_, number) == 0; }

    ~RunningProgram() {
        // A limit of 0 polls once and then kills a program that is still running.
        if (pid_ > 0) wait(0);
    }

    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

private:
    pid_t pid_ = -1;
    std::string out_path_, err_path_;
    std::chrono::steady_clock::time_point start_;
};

inline ProgramRun run_program(std::vector<std::string> args, const EnvironmentChanges& changes,
                              const std::string& capture_dir, double limit_seconds = 30) {
    RunningProgram program(std::move(args), changes, capture_dir);
    return program.wait(limit_seconds);
}
