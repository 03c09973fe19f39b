# SPDX-License-Identifier: MIT
# bash completion for trelk and flitool; installed under both names, since
# bash-completion loads a command's file by the command's name.

_trelk() {
    local cur prev words cword
    _init_completion || return
    case $cword in
        1) _filedir '@(fli|flc)' ;;
        2) _filedir voc ;;
    esac
}
complete -F _trelk trelk

_flitool() {
    local cur prev words cword
    _init_completion || return
    local commands='demo info dump make export play thumbnail voc'
    if ((cword == 1)); then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '--help -h --version' -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        fi
        return
    fi
    # Options that take the next word as their value.
    local valued=' --speed --pixel-aspect --sheet --frame --max-frames --voice --loops --size --crf --preset --max-seconds --fps --loop --scale --delay-ms --volume --start --to -j --jobs -s '
    # Names given so far after the command, options and their values left out.
    local i names=0
    for ((i = 2; i < cword; i++)); do
        if [[ $valued == *" ${words[i]} "* ]]; then
            ((i++))
        elif [[ ${words[i]} != -* ]]; then
            ((names++))
        fi
    done
    case $prev in
        --pixel-aspect)
            if [[ ${words[1]} == export ]]; then
                COMPREPLY=($(compgen -W 'file crt square' -- "$cur"))
            elif [[ ${words[1]} == play ]]; then
                COMPREPLY=($(compgen -W '4:3 square' -- "$cur"))
            else
                COMPREPLY=($(compgen -W 'crt square' -- "$cur"))
            fi
            return
            ;;
        --preset)
            COMPREPLY=($(compgen -W 'ultrafast superfast veryfast faster fast medium slow slower veryslow placebo' -- "$cur"))
            return
            ;;
        --to)
            COMPREPLY=($(compgen -W 'gif mkv webm' -- "$cur"))
            return
            ;;
        --sheet)
            _filedir png
            return
            ;;
        --to)
            COMPREPLY=($(compgen -W 'gif mp4 mkv webm mov' -- "$cur"))
            return
            ;;
        --voice)
            _filedir '@(voc|wav|flac|ogg|mp3)'
            return
            ;;
    esac
    [[ $valued == *" $prev "* ]] && return
    case ${words[1]} in
        demo)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W '--force' -- "$cur"))
            else
                _filedir -d
            fi
            ;;
        info | dump)
            if [[ $cur == -* && ${words[1]} == info ]]; then
                COMPREPLY=($(compgen -W '--json' -- "$cur"))
            else
                _filedir '@(fli|flc|flx)'
            fi
            ;;
        make)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W '--speed --delay-ms --fps --size --fit --pixel-aspect --dither
                    --threads --force' -- "$cur"))
            elif ((names == 0)); then
                _filedir '@(fli|flc)'
            else
                _filedir '@(png|gif|jpg|jpeg)'
            fi
            ;;
        export)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W '--frame --sheet --strict --max-frames --max-seconds --force --fps --speed --to
                    -j --jobs --voice --loops --size
                    --native --pixel-aspect --lossless --crf --preset' -- "$cur"))
            elif ((names == 0)); then
                _filedir '@(fli|flc|flx)'
            else
                _filedir '@(gif|png|mp4|mkv|webm|mov)'
            fi
            ;;
        play)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W '--speed --fps --loop --start --fullscreen --window --scale --pixel-aspect --no-audio --volume -q --quiet' -- "$cur"))
            elif ((names == 0)); then
                _filedir '@(fli|flc|flx)'
            else
                _filedir '@(voc|wav|flac|ogg|mp3)'
            fi
            ;;
        thumbnail)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W '-s --size --force' -- "$cur"))
            elif ((names == 0)); then
                _filedir '@(fli|flc|flx)'
            else
                _filedir '@(png|jpg|jpeg)'
            fi
            ;;
        voc)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W '--json --max-seconds --force' -- "$cur"))
            elif ((names == 0)); then
                _filedir voc
            else
                _filedir '@(wav|flac)'
            fi
            ;;
    esac
}
complete -F _flitool flitool
