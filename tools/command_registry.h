// flitool's command table. Each cmd_*.cpp registers its command with a
// static FlitoolCommandRegistration.
#pragma once

struct FlitoolCommand {
    const char* name;
    const char* usage;  // one line, shown by `flitool --help`
    int (*run)(int argc, char** argv);  // argv[0] is the command name
};

struct FlitoolCommandRegistration {
    explicit FlitoolCommandRegistration(const FlitoolCommand& command);
};

const FlitoolCommand* flitool_find_command(const char* name);
void flitool_print_usage();
