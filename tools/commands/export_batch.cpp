// SPDX-License-Identifier: MIT
#include "tools/commands/export_batch.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "tools/commands/cmd_export.h"
#include "tools/commands/command_line.h"
#include "tools/commands/command_numbers.h"

// Exports many animations by running this same program once per accepted input as a single export,
// several at a time. read_request separates the batch's own options from those handed to the
// children, and plan_items gives each input its names and refuses clashes before anything is
// started. export_batch then keeps the children running, gathers their standard error through
// pipes, and has place move each good result out of a temporary folder. A signal only sets
// g_signal, which ends the loop; the children are reaped before the temporary folder is removed.
extern char** environ;

namespace {

constexpr const char* COMMAND = "export";
// The kinds a batch writes: one file per input.
constexpr const char* BATCH_KINDS[] = {"gif", "mp4", "mkv", "webm", "mov"};
// The message for a bad job count spells this limit out as 256, so the two change together.
constexpr long JOBS_MAX = 256;
// Options that name one output, which many inputs cannot share.
constexpr const char* SINGLE_OPTIONS[] = {"--frame", "--sheet"};
// Also bounds how late an interrupt is seen: a signal that lands just before poll starts waiting
// is noticed when this time runs out.
constexpr int REDRAW_MS = 200;

// 0 until a signal comes, then its number. This type is one a handler may write while the main
// code reads it.
volatile std::sig_atomic_t g_signal = 0;

void note_signal(int number) {
    g_signal = number;
}

bool listed(const std::string& name, std::span<const char* const> list) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Whether an option of a single export takes a value, handed on with it.
bool takes_value(const std::string& name) {
    for (const CommandOption& option : export_options()) {
        if (name == option.name) return option.value_name != nullptr;
    }
    // An option the single export does not list counts as having no value, so it is handed on
    // alone and the child gets to judge it.
    return false;
}

struct BatchRequest {
    std::string kind;                 // "mp4"
    long jobs = 0;                    // 0: one per core
    std::vector<std::string> passed;  // options for every single export
    std::vector<std::string> inputs;
    std::string folder;
};

// -1 when the request is read, else the exit status after the message.
int read_request(int argc, char** argv, BatchRequest& request) {
    std::vector<std::string> names;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (options_ended || argument.size() < 2 || argument[0] != '-') {
            names.push_back(argument);
            continue;
        }
        if (argument == "--") {
            options_ended = true;
            continue;
        }
        const std::string name = argument.substr(0, argument.find('='));
        // The name is shorter than the argument only when a '=' was found: for "--to=mp4" it is
        // "--to", and the value starts one past its length, at "mp4".
        const bool inline_value = name.size() < argument.size();
        const bool own = name == "--to" || name == "-j" || name == "--jobs";
        // Tested before a value is looked for, so these are refused with or without one.
        if (listed(name, SINGLE_OPTIONS))
            return command_usage_error(COMMAND,
                                       name + " names one output; with --to every input has its own");
        if (!own && !takes_value(name)) {
            // The argument goes on as it was written, including a "=value" on an option that takes
            // none.
            request.passed.push_back(argument);
            continue;
        }
        std::string value;
        if (inline_value) {
            value = argument.substr(name.size() + 1);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            return command_usage_error(COMMAND, name + " needs a value");
        }
        if (name == "--to") {
            // ".mp4" and "mp4" mean the same. Reading value[0] of an empty value gives the
            // terminator, and the empty kind is then refused by the list.
            request.kind = value[0] == '.' ? value.substr(1) : value;
            if (!listed(request.kind, BATCH_KINDS))
                return command_usage_error(COMMAND, "--to takes gif, mp4, mkv, webm or mov");
        } else if (own) {
            if (!command_whole(value, 1, JOBS_MAX, &request.jobs))
                return command_usage_error(COMMAND,
                                           name + " takes a number of exports at once from 1 to 256");
        } else {
            // Name and value become two arguments even when they came as one: "--fps=10" is handed
            // on as "--fps" and "10".
            request.passed.push_back(name);
            request.passed.push_back(value);
        }
    }
    // The last name is the folder and those before it are the inputs, so two names are the least
    // that makes a batch.
    if (names.size() < 2) return command_usage_error(COMMAND, "--to EXT takes the animations, then a folder");
    request.folder = names.back();
    names.pop_back();
    request.inputs = std::move(names);
    // A given count is at least 1, so 0 can only mean that none was given.
    if (request.jobs == 0) {
        cpu_set_t cores;
        // Counts the cores this process may run on, which can be fewer than the machine has. If
        // they can't be read, exports run one at a time.
        request.jobs = sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 1;
        request.jobs = std::clamp<long>(request.jobs, 1, JOBS_MAX);
    }
    return -1;
}

// One input and what became of it.
struct BatchItem {
    std::string input;
    std::string output;  // in the folder
    std::string staged;  // in the temporary folder
    // Before an item is started, any text here means that plan_items refused it. Later it gathers
    // the child's standard error and the batch's own errors.
    std::string messages;
    bool ok = false;
};

// A child not yet reaped. err_fd is the read end of its pipe, which export_batch closes, and
// `item` is an index into the list of items.
struct RunningExport {
    pid_t pid;
    int err_fd;
    size_t item;
};

// The export of one item, with standard error to a pipe; false with errno.
bool start_export(const std::string& self, const BatchRequest& request, const BatchItem& item,
                  RunningExport& running) {
    int pipe_fds[2];
    // Close-on-exec keeps this pipe out of the other children. One that held the write end would
    // delay the end of file that marks this export as over.
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
    std::vector<std::string> args{self, COMMAND};
    args.insert(args.end(), request.passed.begin(), request.passed.end());
    // A name that starts with a dash would read as an option.
    args.push_back(item.input[0] == '-' ? "./" + item.input : item.input);
    args.push_back(item.staged);
    std::vector<char*> pointers;
    // The pointers lead into the strings of `args`, so `args` must not change from here until the
    // spawn. The array ends with a null pointer, as argv must.
    for (std::string& arg : args) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // The copy on standard error does not inherit close-on-exec, so it is the one end of the pipe
    // that stays open in the child.
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its own write end, or reading would not reach end of file when the
    // child exits.
    close(pipe_fds[1]);
    if (spawned != 0) {
        close(pipe_fds[0]);
        // posix_spawn returns its error instead of setting errno. It is stored last, since close
        // may change errno, and the caller builds its message from it.
        errno = spawned;
        return false;
    }
    // The item index is a placeholder, which the caller sets once the start has succeeded.
    running = RunningExport{pid, pipe_fds[0], 0};
    return true;
}

// The single export's words about the temporary name are about the output.
std::string with_output_names(std::string text, const BatchItem& item) {
    // The search goes on from the replaced spot. It ends because the output name lacks the
    // temporary folder and so can't contain the staged name again.
    for (size_t at = text.find(item.staged); at != std::string::npos; at = text.find(item.staged, at))
        text.replace(at, item.staged.size(), item.output);
    return text;
}

class BatchProgress {
public:
    // Progress is drawn only on a terminal; in a log or a pipe the control codes would be clutter.
    explicit BatchProgress(size_t total) : shown_(isatty(STDERR_FILENO) == 1), total_(total) {}
    ~BatchProgress() { clear(); }
    BatchProgress(const BatchProgress&) = delete;
    BatchProgress& operator=(const BatchProgress&) = delete;

    void show(size_t done, size_t failed, size_t running) {
        if (!shown_) return;
        // Returns to the start of the line and erases it, so each drawing replaces the last and no
        // newline is written.
        std::fprintf(stderr, "\r\033[Kflitool export: %zu of %zu done, %zu failed, %zu running", done, total_,
                     failed, running);
        std::fflush(stderr);
        drawn_ = true;
    }
    // Before other lines on standard error.
    void clear() {
        if (!drawn_) return;
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
        drawn_ = false;
    }

private:
    bool shown_;
    bool drawn_ = false;
    size_t total_;
};

// Moves a finished export to its name unless a file has taken it since.
bool place(BatchItem& item) {
    // The kernel checks for the name and renames in one step, so a file that appears after
    // plan_items looked is kept. The temporary folder lies inside the output folder, so this is a
    // rename and not a copy.
    if (renameat2(AT_FDCWD, item.staged.c_str(), AT_FDCWD, item.output.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Saved first, because building the message may change errno.
    const int reason = errno;
    item.messages += "flitool export: " + item.output + ": " +
                     (reason == EEXIST ? std::string("appeared while it was written; kept, not replaced")
                                       : std::string(std::strerror(reason))) +
                     "\n";
    return false;
}

struct SignalGuard {
    struct sigaction before_int {
    }, before_term{};
    SignalGuard() {
        struct sigaction ours {};
        ours.sa_handler = note_signal;  // no SA_RESTART: poll returns at once
        sigemptyset(&ours.sa_mask);
        sigaction(SIGINT, &ours, &before_int);
        sigaction(SIGTERM, &ours, &before_term);
    }
    // Puts back the handlers that were in force before the batch, on whichever return ends it.
    ~SignalGuard() {
        sigaction(SIGINT, &before_int, nullptr);
        sigaction(SIGTERM, &before_term, nullptr);
    }
    SignalGuard(const SignalGuard&) = delete;
    SignalGuard& operator=(const SignalGuard&) = delete;
};

// The items of the request, each refused at once when its name is taken:
// by a file already there, or by an input before it with the same stem.
std::vector<BatchItem> plan_items(const BatchRequest& request, const std::string& staging) {
    std::vector<BatchItem> items;
    std::map<std::string, std::string> taken;  // output name, by the input that has it
    for (const std::string& input : request.inputs) {
        BatchItem item;
        item.input = input;
        const std::string stem = std::filesystem::path(input).stem().string();
        // Only the stem counts: a/cat.fli and b/cat.flc both become cat.mp4, so the second is
        // refused.
        const std::string leaf = stem + "." + request.kind;
        item.output = (std::filesystem::path(request.folder) / leaf).string();
        item.staged = (std::filesystem::path(staging) / leaf).string();
        // Filled by lstat, which does not follow links, so even a link that leads nowhere counts
        // as a name already taken.
        struct stat existing {};
        if (const auto other = taken.find(leaf); other != taken.end()) {
            item.messages = "flitool export: " + input + ": " + item.output + " is the output of " +
                            other->second + " already\n";
        } else if (lstat(item.output.c_str(), &existing) == 0) {
            item.messages = "flitool export: " + input + ": " + item.output +
                            " is there already; a batch replaces nothing\n";
        } else if (input.empty()) {
            // Refusing an empty name here also means that start_export can look at the first
            // character of its input.
            item.messages = "flitool export: an empty name\n";
        }
        // emplace leaves an existing entry alone, so a third input with the same stem is told of
        // the first.
        taken.emplace(leaf, input);
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace

int export_batch(int argc, char** argv) {
    BatchRequest request;
    if (const int status = read_request(argc, argv, request); status >= 0) return status;
    std::error_code failure;
    // Children are started from this path, so they run the same program however it was called and
    // whatever PATH holds.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", failure).string();
    if (failure) {
        std::fprintf(stderr, "flitool export: can't find this program: %s\n", failure.message().c_str());
        return 1;
    }
    // A folder already there is fine. Another kind of file with that name gives EEXIST too, which
    // is why stat looks at it next.
    if (mkdir(request.folder.c_str(), 0777) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "flitool export: %s: %s\n", request.folder.c_str(), std::strerror(errno));
        return 1;
    }
    struct stat folder {};
    if (stat(request.folder.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
        std::fprintf(stderr, "flitool export: %s: not a folder (with --to the last name is the folder)\n",
                     request.folder.c_str());
        return 1;
    }
    std::string staging = (std::filesystem::path(request.folder) / ".flitool-export-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so `staging` is final only after this
    // call.
    if (mkdtemp(staging.data()) == nullptr) {
        std::fprintf(stderr, "flitool export: %s: %s\n", request.folder.c_str(), std::strerror(errno));
        return 1;
    }
    // Set up before the first child starts and kept until the function returns, so an interrupt
    // reaches the cleanup below instead of ending the program.
    const SignalGuard signals;
    std::vector<BatchItem> items = plan_items(request, staging);
    BatchProgress progress(items.size());
    std::vector<RunningExport> running;
    size_t next = 0, done = 0, failed = 0;
    // Each item passes through here once when it is refused, can't be started or ends by itself.
    // `done` therefore counts failures too, and messages are printed even for a good export, which
    // may have notes.
    const auto finish = [&](BatchItem& item, bool exported) {
        item.ok = exported && place(item);
        ++done;
        if (!item.ok) ++failed;
        if (!item.messages.empty()) {
            progress.clear();
            std::fputs(item.messages.c_str(), stderr);
        }
    };
    while (g_signal == 0 && (next < items.size() || !running.empty())) {
        // Fills the free places. Refused items use none, so they are reported here without waiting
        // for a running export.
        while (g_signal == 0 && next < items.size() && running.size() < static_cast<size_t>(request.jobs)) {
            BatchItem& item = items[next];
            if (!item.messages.empty()) {
                finish(item, false);
            } else if (RunningExport started{}; start_export(self, request, item, started)) {
                started.item = next;
                running.push_back(started);
            } else {
                item.messages = "flitool export: can't run " + self + ": " + std::strerror(errno) + "\n";
                finish(item, false);
            }
            ++next;
        }
        progress.show(done, failed, running.size());
        std::vector<pollfd> watched;
        for (const RunningExport& r : running) watched.push_back(pollfd{r.err_fd, POLLIN, 0});
        // Nothing runs only when the items have run out or a signal came, and the outer condition
        // then ends the loop.
        if (watched.empty()) continue;
        if (poll(watched.data(), watched.size(), REDRAW_MS) < 0) continue;  // a signal
        // Goes backwards because an ended export is erased on the way: that shifts only the
        // entries after i, already handled, so watched[i] and running[i] still belong together.
        for (size_t i = running.size(); i-- > 0;) {
            if (watched[i].revents == 0) continue;
            char buffer[4096];
            // One read per wake-up: poll has said this one won't block, while a second might hold
            // up the other exports.
            const ssize_t got = read(running[i].err_fd, buffer, sizeof buffer);
            BatchItem& item = items[running[i].item];
            if (got > 0) {
                item.messages += with_output_names(std::string(buffer, static_cast<size_t>(got)), item);
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            // Standard error closed: the export is over.
            close(running[i].err_fd);
            int status = 0;
            // Collects the exit status and retries when a signal cuts the wait short; a child left
            // unreaped would remain as a zombie.
            while (waitpid(running[i].pid, &status, 0) < 0 && errno == EINTR) {
            }
            running.erase(running.begin() + static_cast<ptrdiff_t>(i));
            // A child ended by a signal has no exit status of its own and counts as failed, just
            // like one that returned anything but 0.
            finish(item, WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
    }
    // An interrupt: the exports still running stop, and what they wrote goes.
    for (const RunningExport& r : running) kill(r.pid, SIGTERM);
    // Waits for each child before the temporary folder is removed, so none is still writing into
    // it.
    for (const RunningExport& r : running) {
        while (waitpid(r.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        close(r.err_fd);
    }
    progress.clear();
    // Runs after a normal end as well, and takes along what failed exports left and results that
    // place could not move. Errors go to `failure` instead of being thrown.
    std::filesystem::remove_all(staging, failure);
    // Results already moved to their names stay after an interrupt and are counted here.
    const size_t written = done - failed;
    if (g_signal != 0) {
        std::fprintf(stderr,
                     "flitool export: interrupted; %zu of %zu written to %s, nothing half written left\n",
                     written, items.size(), request.folder.c_str());
        // The shell's convention for a signal: 130 for SIGINT (2), 143 for SIGTERM (15).
        return 128 + g_signal;
    }
    std::printf("flitool export: %zu of %zu written to %s\n", written, items.size(), request.folder.c_str());
    if (failed == 0) return 0;
    std::fprintf(stderr, "flitool export: %zu failed:", failed);
    // Lists the inputs in the order they were given, not the order in which they failed.
    for (const BatchItem& item : items) {
        if (!item.ok) std::fprintf(stderr, " %s", item.input.c_str());
    }
    std::fprintf(stderr, "\n");
    return 1;
}
