#compdef trelk flitool
# zsh completion for trelk and flitool.

_trelk_player() {
    _arguments \
        '1:animation:_files -g "*.(#i)(fli|flc)(-.)"' \
        '2:voice file:_files -g "*.(#i)voc(-.)"'
}

_trelk_flitool() {
    local -a commands
    commands=(
        'demo:write the bundled demo animation and tune'
        'info:list an FLI file'\''s header, frame records and play time'
        'dump:write the decoder'\''s state after every record'
        'make:make an FLI file from PNG frames or an animated GIF'
        'export:write an FLI file'\''s frames as a GIF or PNG files'
        'voc:list a voice file'\''s blocks, or write its sound as WAV'
    )
    if (( CURRENT == 2 )); then
        _describe -t commands 'flitool command' commands
        _arguments '(- *)'{--help,-h}'[list the commands]'
        return
    fi
    local command=$words[2]
    shift words
    (( CURRENT-- ))
    case $command in
        demo)
            _arguments '1:folder:_files -/'
            ;;
        info)
            _arguments '--json[the listing as one JSON object]' '1:animation:_files -g "*.(#i)(fli|flc)(-.)"'
            ;;
        dump)
            _arguments '1:animation:_files -g "*.(#i)(fli|flc)(-.)"'
            ;;
        make)
            _arguments \
                '--speed[frame interval in clock steps]:interval' \
                '--fit[scale pictures to fit 320 x 200]' \
                '--dither[spread colour errors to neighbours]' \
                '1:output animation:_files -g "*.(#i)fli(-.)"' \
                '*:frames:_files -g "*.(#i)(png|gif)(-.)"'
            ;;
        export)
            _arguments \
                '--sheet[also a contact sheet]:contact sheet:_files -g "*.(#i)png(-.)"' \
                '1:animation:_files -g "*.(#i)(fli|flc)(-.)"' \
                '2:GIF file or folder:_files -g "*.(#i)gif(-.)"'
            ;;
        voc)
            _arguments \
                '--json[the listing as one JSON object]' \
                '1:voice file:_files -g "*.(#i)voc(-.)"' \
                '2:WAV file:_files -g "*.(#i)wav(-.)"'
            ;;
    esac
}

case $service in
    trelk) _trelk_player "$@" ;;
    flitool) _trelk_flitool "$@" ;;
esac
