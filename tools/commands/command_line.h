// SPDX-License-Identifier: MIT
// The command line of one flitool command: its options, wherever they
// stand among the other arguments, up to a `--` after which every argument
// is a name; -h and --help print the command's help.
#pragma once
#include <map>
#include <span>
#include <string>
#include <vector>

struct CommandOption {
    const char* name;        // "--speed"
    const char* value_name;  // "N", or nullptr for an option without a value
};

struct CommandLine {
    std::map<std::string, std::string> values;  // by option name; "" for an option without a value
    std::vector<std::string> names;             // every other argument, in order

    bool has(const char* option) const { return values.contains(option); }
    const std::string& value(const char* option) const { return values.at(option); }
};

// Reads argv (argv[0] the command name). Returns -1 when the command should
// run; otherwise the exit status, after printing the help (0) or a usage
// error with the command's usage (2).
int command_line_read(int argc, char** argv, std::span<const CommandOption> options, CommandLine* line);

// A usage error for a command line that read well but does not fit: one
// line on standard error, the message and the command's usage; returns 2.
int command_usage_error(const char* command, const std::string& message);

// `flitool CMD --help`: usage, summary and the meaning of every argument.
void command_print_help(const char* command);
