// SPDX-License-Identifier: MIT
#include "tools/commands/command_line.h"

#include <cstdio>
#include <cstring>

#include "tools/commands/command_table.h"

namespace {

// Turns the arguments of one flitool command into option values and names, or settles the run
// early with help or a usage error. command_line_read walks argv once and uses find_option to tell
// options with a value from those without. The first problem ends the walk through
// command_usage_error, whose 2 becomes the exit status, while -1 tells the caller to go on. Help
// and usage texts come from the command table, looked up by the command's name.
const CommandOption* find_option(std::span<const CommandOption> options, const std::string& name) {
    for (const CommandOption& option : options) {
        if (name == option.name) return &option;
    }
    return nullptr;
}

void print_usage_line(std::FILE* out, const FlitoolCommand& command) {
    std::fprintf(out, "usage: flitool %s %s\n", command.name, command.usage);
}

}  // namespace

int command_usage_error(const char* command, const std::string& message) {
    // One line, as every failure is.
    const FlitoolCommand* entry = flitool_find_command(command);
    // A command that is not in the table still gets its message, with "..." where the usage would
    // stand.
    std::fprintf(stderr, "flitool %s: %s (usage: flitool %s %s)\n", command, message.c_str(), command,
                 entry != nullptr ? entry->usage : "...");
    return 2;
}

void command_print_help(const char* command) {
    const FlitoolCommand* entry = flitool_find_command(command);
    if (entry == nullptr) return;
    print_usage_line(stdout, *entry);
    // The help text brings its own last newline, so none is added here.
    std::printf("%s\n\n%s", entry->summary, entry->help);
}

// `line` is filled as the walk goes, so after a return other than -1 it may hold only part of the
// arguments.
int command_line_read(int argc, char** argv, std::span<const CommandOption> options, CommandLine* line) {
    const char* command = argv[0];
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // A lone "-" is a name, as it is for most programs.
        if (options_ended || argument.size() < 2 || argument[0] != '-') {
            line->names.push_back(argument);
            continue;
        }
        if (argument == "--") {
            options_ended = true;
            continue;
        }
        if (argument == "-h" || argument == "--help") {
            command_print_help(command);
            return 0;
        }
        const size_t equals = argument.find('=');
        // Without a '=' find gives npos, and substr then takes the whole argument as the name.
        const std::string name = argument.substr(0, equals);
        const CommandOption* option = find_option(options, name);
        if (option == nullptr) return command_usage_error(command, "unknown option " + name);
        if (option->value_name == nullptr) {
            if (equals != std::string::npos) return command_usage_error(command, name + " takes no value");
            // The empty value makes has() true for an option that takes none.
            line->values[name] = "";
        } else if (equals != std::string::npos) {
            // Only the first '=' splits: "--name=a=b" gives the value "a=b". An option given twice
            // keeps its last value.
            line->values[name] = argument.substr(equals + 1);
        } else if (i + 1 < argc) {
            // The next argument is the value whatever it looks like, so "-5", "--" or "-h" is
            // taken here and not read as an option. Advancing i keeps it out of the names.
            line->values[name] = argv[++i];
        } else {
            return command_usage_error(command, name + " needs a value, " + option->value_name);
        }
    }
    return -1;
}
