# SPDX-License-Identifier: MIT
# What the programs themselves say about their command lines, for the checks
# that hold the manual pages and completions to it. Sourced, with TRELK and
# FLITOOL naming the programs.

# Everything a program prints to either stream (flitool's overview went to
# standard error before it went to standard output).
program_says() {
    "$@" 2>&1 || true
}

# Options in a text: a word that starts with one or two dashes after a space,
# a bracket or the start of a line (so "colour-map" is not one).
options_in() {
    grep -oE '(^|[][ (|,])--?[A-Za-z][A-Za-z0-9-]*' | sed -E 's/^[][ (|,]//' | sort -u
}

flitool_overview() {
    program_says "$FLITOOL" --help
}

# The commands in the order the overview lists them.
flitool_commands() {
    flitool_overview | sed -nE 's/^ +flitool ([a-z]+)( .*)?$/\1/p' | awk '!seen[$0]++'
}

# One command's options: those on its overview line, and those of its own
# help when the overview says there is one.
flitool_command_options() {
    {
        flitool_overview | grep -E "^ +flitool $1( |$)" | sed -E "s/^ +flitool $1//"
        if flitool_overview | grep -q 'flitool help COMMAND'; then program_says "$FLITOOL" help "$1"; fi
    } | options_in
}

# Options of flitool itself, before any command.
flitool_own_options() {
    flitool_overview | grep -vE '^ +flitool [a-z]+' | options_in
}

# Every option flitool's help names.
flitool_all_options() {
    {
        flitool_own_options
        for command in $(flitool_commands); do flitool_command_options "$command"; done
    } | sort -u
}

# trelk's usage text: what one argument prints.
trelk_usage() {
    program_says "$TRELK" only-one-name
}
