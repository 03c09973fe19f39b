/*
 * Keeps the table of commands that registration objects fill as they are constructed, and has
 * main() look up the first argument there and hand over to that command's run function.
 */
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/command_registry.h"

namespace {

// A local static is built on first use, so registrations from other files can run before main() in
// whatever order.
std::vector<FlitoolCommand>& command_table() {
    static std::vector<FlitoolCommand> table;
    return table;
}

}  // namespace

FlitoolCommandRegistration::FlitoolCommandRegistration(const FlitoolCommand& command) {
    command_table().push_back(command);
}

const FlitoolCommand* flitool_find_command(const char* name) {
    for (const FlitoolCommand& command : command_table()) {
        if (std::strcmp(command.name, name) == 0) return &command;
    }
    return nullptr;
}

void flitool_print_usage() {
    std::fprintf(stderr, "usage: flitool COMMAND ...\n");
    for (const FlitoolCommand& command : command_table()) std::fprintf(stderr, "  flitool %s\n", command.usage);
}

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        flitool_print_usage();
        return argc < 2 ? 2 : 0;
    }
    const FlitoolCommand* command = flitool_find_command(argv[1]);
    if (command == nullptr) {
        std::fprintf(stderr, "flitool: unknown command '%s'\n", argv[1]);
        flitool_print_usage();
        return 2;
    }
    // The command sees its own name as argv[0].
    return command->run(argc - 1, argv + 1);
}
