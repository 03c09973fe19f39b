#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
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

scratch="$(mktemp -d "${TMPDIR:-/tmp}/check-man-pages.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TRELK_SB_FILTER=none

# The statuses an EXIT STATUS section gives, one a line.
page_statuses() {
    section "$1" EXIT | sed -nE 's/^\.B ([0-9]+)$/\1/p' | sort -u
}

# The values the page lists under TRELK_SB_FILTER, and those trelk names when
# it refuses one; each listed value is taken.
page_cards="$(section "$trelk_page" ENVIRONMENT |
    awk '/^\.B TRELK_SB_FILTER$/ { inside = 1; next } inside && /^\.RE/ { exit }
         inside && previous == ".TP" && /^\.B / { print $2 } { previous = $0 }' | sort)"
refusal="$(TRELK_SB_FILTER=no-such-card "$TRELK" "$scratch/a.fli" "$scratch/a.voc" 2>&1 >/dev/null)"
trelk_cards="$(sed -nE 's/.*must be (.*), not .*/\1/p' <<<"$refusal" | tr -s ', ' '\n\n' | grep -vx 'or' | sort)"
[ -n "$trelk_cards" ] || fail "trelk did not refuse TRELK_SB_FILTER=no-such-card with the values it takes: $refusal"
[ "$page_cards" = "$trelk_cards" ] ||
    fail "trelk takes TRELK_SB_FILTER values [$(echo $trelk_cards)], the page lists [$(echo $page_cards)]"
for card in $page_cards; do
    TRELK_SB_FILTER="$card" "$TRELK" "$scratch/a.fli" "$scratch/a.voc" 2>&1 | grep -q TRELK_SB_FILTER &&
        fail "trelk refuses TRELK_SB_FILTER=$card, which its page lists"
done

# Failing runs of trelk: each prints a line that DIAGNOSTICS gives (the voice
# file's name standing as NAME) and ends with a status that EXIT STATUS gives.
"$FLITOOL" demo "$scratch/demo" >/dev/null || fail "flitool demo failed"
printf 'not a voice file' >"$scratch/bad.voc"
{ head -c 4 /dev/zero; printf '\x12\xaf'; head -c 122 /dev/zero; } >"$scratch/header.flc"
long_name="$scratch/$(printf 'n%.0s' $(seq 4100)).fli"
diagnostics="$(section "$trelk_page" DIAGNOSTICS | sed -E 's/^\.[A-Z]+ //; s/"//g' | tr -s ' ')"
trelk_statuses="$(page_statuses "$trelk_page")"
failing_run() {  # DESCRIPTION ENVIRONMENT... -- ARGUMENT...
    local description="$1" status said
    shift
    local environment=()
    while [ "$1" != "--" ]; do environment+=("$1"); shift; done
    shift
    said="$(env "${environment[@]}" timeout 60 "$TRELK" "$@" 2>/dev/null)"
    status=$?
    said="$(sed "s|$scratch/bad.voc|NAME|" <<<"$said" | tr -s ' ' | head -n 1)"
    [ -n "$said" ] || { fail "trelk with $description printed nothing"; return; }
    grep -qF -- "$said" <<<"$diagnostics" || fail "trelk with $description says '$said', which DIAGNOSTICS does not give"
    grep -qx "$status" <<<"$trelk_statuses" || fail "trelk with $description ends with status $status, which EXIT STATUS does not give"
}
failing_run "no sound output" SDL_AUDIODRIVER=no-such-driver -- "$scratch/demo/demo.fli" "$scratch/demo/demo.voc"
failing_run "a voice file that is not one" -- "$scratch/demo/demo.fli" "$scratch/bad.voc"
failing_run "no window" SDL_VIDEODRIVER=no-such-driver -- "$scratch/demo/demo.fli" "$scratch/demo/demo.voc"
failing_run "a missing animation" -- "$scratch/none.fli" "$scratch/demo/demo.voc"
failing_run "an FLC file" -- "$scratch/header.flc" "$scratch/demo/demo.voc"
failing_run "a name too long" -- "$long_name" "$scratch/demo/demo.voc"
"$TRELK" one-name >/dev/null 2>&1
usage_status=$?
grep -qx "$usage_status" <<<"$trelk_statuses" || fail "trelk's usage ends with status $usage_status, which EXIT STATUS does not give"

# flitool's three statuses: done, failed, and a wrong command line.
flitool_statuses="$(
    "$FLITOOL" --version >/dev/null 2>&1; echo $?
    "$FLITOOL" info "$scratch/none.fli" >/dev/null 2>&1; echo $?
    "$FLITOOL" info --no-such-option "$scratch/demo/demo.fli" >/dev/null 2>&1; echo $?
)"
[ "$(sort -u <<<"$flitool_statuses")" = "$(page_statuses "$flitool_page")" ] ||
    fail "flitool ends with statuses [$(echo $flitool_statuses)], its EXIT STATUS gives [$(echo $(page_statuses "$flitool_page"))]"

[ "$failures" -eq 0 ] && echo "manual pages match the programs' help"
exit $((failures > 0))
