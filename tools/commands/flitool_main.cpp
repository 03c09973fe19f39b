// flitool COMMAND ...: finds the command in the table and runs it.
#include <cstdio>
#include <cstring>

#include "tools/commands/command_table.h"

namespace {

void print_usage(std::FILE* out) {
    std::fprintf(out, "usage: flitool COMMAND ...\n");
    for (const FlitoolCommand& command : flitool_commands()) {
        std::fprintf(out, "  flitool %s %s\n      %s\n", command.name, command.usage, command.summary);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        print_usage(stderr);
        return 2;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        print_usage(stdout);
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
