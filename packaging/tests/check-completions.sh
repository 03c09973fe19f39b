#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The shell completions against the programs: in bash and fish, flitool's
# first word completes to the commands its help lists, each command's "-"
# to the options its help gives it, and file names to the extensions each
# command takes; trelk takes an animation, then a voice file. zsh loads its
# file and registers both programs.
# usage: check-completions.sh TRELK FLITOOL COMPLETIONS_DIR
set -uo pipefail
TRELK="$(realpath "$1")" FLITOOL="$(realpath "$2")" completions="$(realpath "$3")"
. "$(dirname "$0")/help_text.sh"
bash_completion=/usr/share/bash-completion/bash_completion
for needed in "$bash_completion" "$(command -v fish)" "$(command -v zsh)"; do
    [ -e "$needed" ] || { echo "bash-completion, fish and zsh are needed: ${needed:-fish or zsh} is missing"; exit 77; }
done

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# A folder with one file of each kind the programs read or write.
work="$(mktemp -d "${TMPDIR:-/tmp}/trelk-completions-XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch a.fli B.FLC c.voc d.png e.gif f.wav g.txt h.jpg I.JPEG j.mp4 K.MKV l.webm m.mov n.flac o.ogg P.MP3
mkdir sub

# What bash offers for a command line whose last word is being typed.
bash_offers() {
    bash --norc -c '
        . "$1"; . "$2"; shift 2
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
        COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
        complete_function=$(complete -p "$1" | sed -E "s/.*-F ([^ ]+).*/\1/")
        "$complete_function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}"' _ "$bash_completion" "$completions/trelk.bash" "$@" | sort -u
}

fish_offers() {
    local line="$*"
    [ "${line: -1}" = "-" ] || [ "${@: -1}" != "" ] || line="$line "
    fish --no-config -c "source '$completions/$1.fish'; complete -C '$line'" | cut -f1 | sort -u
}

# Offers without the slash bash adds to folders only on screen.
bare() { sed 's|/$||' | sort -u; }

# One case for both shells: the words typed (the last is being completed)
# and what must be offered, one entry a line.
expect_offers() {
    local wanted="$1"
    shift
    local got
    got="$(bash_offers "$@" | bare)"
    [ "$got" = "$wanted" ] || fail "bash: '$*' offers [$(echo $got)], wanted [$(echo $wanted)]"
    got="$(fish_offers "$@" | bare)"
    [ "$got" = "$wanted" ] || fail "fish: '$*' offers [$(echo $got)], wanted [$(echo $wanted)]"
}

lines() { printf '%s\n' "$@" | sort -u; }

expect_offers "$(flitool_commands | sort)" flitool ""
for command in $(flitool_commands); do
    expect_offers "$(flitool_command_options "$command")" flitool "$command" -
done

# Names by position: a case is the files offered, then the words typed.
while IFS='|' read -r offered words; do
    # shellcheck disable=SC2086 # the words are split on purpose
    expect_offers "$(lines $offered)" $words ""
done <<'CASES'
a.fli B.FLC sub|trelk
c.voc sub|trelk a.fli
sub|flitool demo
a.fli B.FLC sub|flitool info
a.fli B.FLC sub|flitool dump
a.fli B.FLC sub|flitool make
d.png e.gif h.jpg I.JPEG sub|flitool make out.fli
d.png e.gif h.jpg I.JPEG sub|flitool make --speed 3 out.fli d.png
d.png e.gif h.jpg I.JPEG sub|flitool make --delay-ms 40 out.flc
d.png e.gif h.jpg I.JPEG sub|flitool make --fps 25 --size 640x480 out.flc d.png
d.png e.gif h.jpg I.JPEG sub|flitool make --pixel-aspect crt out.fli
crt square|flitool make --fit --pixel-aspect
a.fli B.FLC sub|flitool export
d.png e.gif j.mp4 K.MKV l.webm m.mov sub|flitool export a.fli
d.png e.gif j.mp4 K.MKV l.webm m.mov sub|flitool export --frame 2 --voice c.voc a.fli
d.png sub|flitool export a.fli out --sheet
c.voc f.wav n.flac o.ogg P.MP3 sub|flitool export a.fli --voice
c.voc f.wav n.flac o.ogg P.MP3 sub|flitool play --volume 50 --start 2 a.fli
crt file square|flitool export a.fli out.mp4 --pixel-aspect
a.fli B.FLC sub|flitool play
c.voc f.wav n.flac o.ogg P.MP3 sub|flitool play a.fli
c.voc f.wav n.flac o.ogg P.MP3 sub|flitool play --speed 3 a.fli
4:3 square|flitool play a.fli --pixel-aspect
a.fli B.FLC sub|flitool thumbnail
I.JPEG d.png h.jpg sub|flitool thumbnail a.fli
I.JPEG d.png h.jpg sub|flitool thumbnail -s 64 a.fli
a.fli B.FLC sub|flitool thumbnail --size 64
c.voc sub|flitool voc
f.wav n.flac sub|flitool voc c.voc
f.wav n.flac sub|flitool voc --max-seconds 5 c.voc
CASES

zsh_says="$(zsh -f -c "fpath=('$completions' \$fpath); cp '$completions/_trelk.zsh' '$work/_trelk'; fpath=('$work' \$fpath);
    autoload -Uz compinit && compinit -u -d '$work/zcompdump' && print \$_comps[trelk] \$_comps[flitool]" 2>&1)"
[ "$zsh_says" = "_trelk _trelk" ] || fail "zsh: trelk and flitool should both complete with _trelk: $zsh_says"

[ "$failures" -eq 0 ] && echo "completions match the programs' help"
exit $((failures > 0))
