// SPDX-License-Identifier: MIT
#include "tools/commands/flitool_program.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/commands/command_line.h"
#include "tools/commands/command_table.h"
#include "tools/commands/export_batch.h"
#include "tools/outputs/interrupt_cleanup.h"

namespace {

void print_usage(std::FILE* out) {
    std::fprintf(out, "usage: flitool COMMAND [ARGUMENTS]\n");
    for (const FlitoolCommand& command : flitool_commands()) {
        std::fprintf(out, "  flitool %s %s\n      %s\n", command.name, command.usage, command.summary);
    }
    std::fprintf(out, "flitool help COMMAND or flitool COMMAND --help tells what each argument is.\n");
}

bool is_help(const char* argument) {
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0 ||
           std::strcmp(argument, "help") == 0;
}

// Whatever a command printed must have reached standard output whole: a full
// disk or a closed pipe behind it is a failure like any other.
int close_standard_output(const std::string& who, int status) {
    // A write that failed earlier left its reason; a command stops soon after one.
    const bool failed_before = std::ferror(stdout) != 0;
    const int earlier = failed_before ? errno : 0;
    errno = 0;
    const bool closed = std::fclose(stdout) == 0;
    if (closed && !failed_before) return status;
    const int reason = errno != 0 ? errno : (earlier != 0 ? earlier : EIO);
    std::fprintf(stderr, "%s: can't write standard output: %s\n", who.c_str(), std::strerror(reason));
    return 1;
}

}  // namespace

int flitool_program(int argc, char** argv, CommandRun export_here) {
    // A file-size limit then fails the write instead of killing us, so the
    // temporary file is removed and the user gets a message.
    std::signal(SIGXFSZ, SIG_IGN);
    // A writer interrupted by Ctrl-C or a kill takes its temporaries away
    // first. The player takes its own signals, as its window needs, and so
    // does a batch export, which stops the exports it runs (each of them
    // cleans up after itself).
    const bool own_signals =
        argc >= 2 && (std::strcmp(argv[1], "play") == 0 ||
                      (std::strcmp(argv[1], "export") == 0 && export_batch_wanted(argc - 1, argv + 1)));
    if (!own_signals) interrupt_cleanup_start();
    if (argc < 2) {
        print_usage(stderr);
        return 2;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("flitool %s\n", TRELK_VERSION);
        return close_standard_output("flitool", 0);
    }
    if (is_help(argv[1])) {
        if (argc < 3) {
            print_usage(stdout);
            return close_standard_output("flitool", 0);
        }
        if (flitool_find_command(argv[2]) == nullptr) {
            std::fprintf(stderr, "flitool: unknown command '%s'\n", argv[2]);
            return 2;
        }
        command_print_help(argv[2]);
        return close_standard_output("flitool", 0);
    }
    const FlitoolCommand* command = flitool_find_command(argv[1]);
    if (command == nullptr) {
        std::fprintf(stderr, "flitool: unknown command '%s'\n", argv[1]);
        print_usage(stderr);
        return 2;
    }
    const CommandRun run =
        export_here != nullptr && command->run == flitool_export ? export_here : command->run;
    const int status = run(argc - 1, argv + 1);
    return close_standard_output(std::string("flitool ") + command->name, status);
}
