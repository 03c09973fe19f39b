#!/usr/bin/env bash
# The manual pages against the programs: each page renders without a groff
# warning; flitool's page has the commands its help lists, each with the same
# options, and every option the page gives flitool itself works; trelk's page
# shows the operands of its usage text and no options, as trelk has none.
# usage: check-man-pages.sh TRELK FLITOOL MAN_DIR   (MAN_DIR holds trelk.1 and flitool.1)
set -uo pipefail
TRELK="$1" FLITOOL="$2" man_dir="$3"
. "$(dirname "$0")/help_text.sh"
command -v groff >/dev/null || { echo "groff is not installed"; exit 77; }

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The roff source as plain words: \- is a dash, font changes go, and a
# special character \(xx stands as a letter (so \(*m\-law is no option).
page_words() {
    sed -E 's/\\-/-/g; s/\\f[BIRP]//g; s/\\\(../x/g; s/\\ / /g' "$1"
}

# Lines of one section (.SH NAME up to the next .SH).
section() {
    page_words "$1" | awk -v name="$2" '/^\.SH/ { inside = ($2 == name); next } inside'
}

# The options the page gives one command: those in its entries under
# COMMANDS (a command may have several, like export to a GIF or a folder).
page_command_options() {
    section "$1" COMMANDS | awk -v command="$2" '
        /^\.B[IR]* .*flitool [a-z]+/ { match($0, /flitool [a-z]+/); current = substr($0, RSTART + 8, RLENGTH - 8) }
        current == command' | options_in
}

page_commands() {
    section "$1" COMMANDS | sed -nE 's/^\.B[IR]* "?flitool ([a-z]+).*/\1/p' | sort -u
}

for page in "$man_dir/trelk.1" "$man_dir/flitool.1"; do
    warnings="$(groff -man -ww -z "$page" 2>&1)" || fail "groff failed on $page"
    [ -z "$warnings" ] || fail "groff warns about $page: $warnings"
done

flitool_page="$man_dir/flitool.1"
help_commands="$(flitool_commands | sort)"
[ -n "$help_commands" ] || fail "flitool --help lists no commands"
if [ "$(page_commands "$flitool_page")" != "$help_commands" ]; then
    fail "commands differ: help has $(echo $help_commands), the page has $(echo $(page_commands "$flitool_page"))"
fi
for command in $help_commands; do
    from_help="$(flitool_command_options "$command")"
    from_page="$(page_command_options "$flitool_page" "$command")"
    [ "$from_help" = "$from_page" ] ||
        fail "flitool $command: help has options [$(echo $from_help)], the page has [$(echo $from_page)]"
done
page_own="$(section "$flitool_page" OPTIONS | options_in)"
for option in $(flitool_own_options); do
    grep -qx -- "$option" <<<"$page_own" || fail "flitool's help names $option; the page's OPTIONS do not"
done
for option in $page_own; do
    "$FLITOOL" "$option" >/dev/null 2>&1 || fail "the page gives flitool $option, which fails"
done

trelk_page="$man_dir/trelk.1"
usage_line="$(trelk_usage | sed -n 's/^usage: //p')"
synopsis="$(section "$trelk_page" SYNOPSIS | sed -E 's/^\.[A-Z]+ //' | tr '\n' ' ' | sed 's/ *$//')"
[ -n "$usage_line" ] || fail "trelk printed no usage line"
[ "$synopsis" = "$usage_line" ] || fail "trelk's usage is '$usage_line'; the page's synopsis is '$synopsis'"
[ -z "$(trelk_usage | options_in)" ] || fail "trelk's usage names options; the page should give them"
[ -z "$(page_words "$trelk_page" | options_in)" ] || fail "trelk's page names options that trelk does not take"

[ "$failures" -eq 0 ] && echo "manual pages match the programs' help"
exit $((failures > 0))
