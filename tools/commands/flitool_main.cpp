// flitool COMMAND ...: finds the command in the table and runs it.
#include <cstdio>
#include <cstring>

#include "tools/commands/command_line.h"
#include "tools/commands/command_table.h"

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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        print_usage(stderr);
        return 2;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("flitool %s\n", TRELK_VERSION);
        return 0;
    }
    if (is_help(argv[1])) {
        if (argc < 3) {
            print_usage(stdout);
            return 0;
        }
        if (flitool_find_command(argv[2]) == nullptr) {
            std::fprintf(stderr, "flitool: unknown command '%s'\n", argv[2]);
            return 2;
        }
        command_print_help(argv[2]);
        return 0;
    }
    const FlitoolCommand* command = flitool_find_command(argv[1]);
    if (command == nullptr) {
        std::fprintf(stderr, "flitool: unknown command '%s'\n", argv[1]);
        print_usage(stderr);
        return 2;
    }
    return command->run(argc - 1, argv + 1);
}
