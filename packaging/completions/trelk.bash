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
    local commands='demo info dump make export voc'
    if ((cword == 1)); then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '--help -h' -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        fi
        return
    fi
    # Names given so far after the command, options and their values left out.
    local i names=0
    for ((i = 2; i < cword; i++)); do
        case ${words[i]} in
            --speed | --sheet) ((i++)) ;;
            -*) ;;
            *) ((names++)) ;;
        esac
    done
    case ${words[1]} in
        demo)
            _filedir -d
            ;;
        info | dump)
            if [[ $cur == -* && ${words[1]} == info ]]; then
                COMPREPLY=($(compgen -W '--json' -- "$cur"))
            else
                _filedir '@(fli|flc)'
            fi
            ;;
        make)
            case $prev in
                --speed) return ;;
            esac
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W '--speed --fit --dither' -- "$cur"))
            elif ((names == 0)); then
                _filedir fli
            else
                _filedir '@(png|gif)'
            fi
            ;;
        export)
            case $prev in
                --sheet)
                    _filedir png
                    return
                    ;;
            esac
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W '--sheet' -- "$cur"))
            elif ((names == 0)); then
                _filedir '@(fli|flc)'
            else
                _filedir gif
            fi
            ;;
        voc)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W '--json' -- "$cur"))
            elif ((names == 0)); then
                _filedir voc
            else
                _filedir wav
            fi
            ;;
    esac
}
complete -F _flitool flitool
