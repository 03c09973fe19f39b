#compdef trelk flitool
# SPDX-License-Identifier: MIT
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
        'info:list an FLI or FLC file'\''s header, frame records and play time'
        'dump:write the decoder'\''s state after every record'
        'make:make an FLI or FLC file from PNG or JPEG frames or an animated GIF'
        'export:write an FLI or FLC file'\''s frames as a GIF, PNG files or a video'
        'play:play an FLI or FLC file full screen or in a window, with or without sound'
        'thumbnail:write a small PNG of an animation, as file managers show it'
        'voc:list a voice file'\''s blocks, or write its sound as WAV or FLAC'
    )
    if (( CURRENT == 2 )); then
        _describe -t commands 'flitool command' commands
        _arguments '(- *)'{--help,-h}'[list the commands]' '(- *)--version[print the version]'
        return
    fi
    local command=$words[2]
    shift words
    (( CURRENT-- ))
    case $command in
        demo)
            _arguments '--force[replace a demo.fli or demo.voc of another kind]' '1:folder:_files -/'
            ;;
        info)
            _arguments '--json[the listing as one JSON object]' '1:animation:_files -g "*.(#i)(fli|flc|flx)(-.)"'
            ;;
        dump)
            _arguments '1:animation:_files -g "*.(#i)(fli|flc|flx)(-.)"'
            ;;
        make)
            _arguments \
                '--speed[FLI: frame interval in steps of 65 clock units]:interval (0 to 504)' \
                '--delay-ms[FLC: frame interval in milliseconds]:interval (1 to 60000)' \
                '--fps[FLC: frames a second]:frames a second (0.02 to 1000)' \
                '--size[FLC: the frame size]:size (WxH)' \
                '--fit[scale pictures to fit the frame]' \
                '--pixel-aspect[FLI with --fit: the 4:3 screen shape or pixel for pixel]:shape:(crt square)' \
                '--dither[spread colour errors to neighbours]' \
                '--threads[compress frames on this many threads]:threads (1 to 64)' \
                '--force[replace the output whatever it is]' \
                '1:output animation:_files -g "*.(#i)(fli|flc)(-.)"' \
                '*:frames:_files -g "*.(#i)(png|gif|jpg|jpeg)(-.)"'
            ;;
        export)
            _arguments \
                '--frame[only frame N]:frame number' \
                '--sheet[also a contact sheet]:contact sheet:_files -g "*.(#i)png(-.)"' \
                '--strict[write nothing when a frame cannot be read]' \
                '--max-frames[only the first N frames]:frames' \
                '--max-seconds[video: end after S seconds]:seconds' \
                '--to[many files at once, into a folder; with - what standard output gets]:kind:(gif mp4 mkv webm mov)' \
                '(-j --jobs)'{-j,--jobs}'[with --to, N exports at once]:exports' \
                '--fps[frames a second, in place of the file'\''s speed]:frames a second' \
                '--speed[frame interval in FLI steps, in place of the file'\''s speed]:steps' \
                '--voice[video: loop for as long as the voice sounds]:voice file:_files -g "*.(#i)(voc|wav|flac|ogg|mp3)(-.)"' \
                '--force[replace an output of another kind]' \
                '--loops[video without a voice: N passes]:passes' \
                '--size[video: the picture'\''s size]:size (WxH)' \
                '--native[video: 320 x 200 shown at 4:3]' \
                '--pixel-aspect[video: the file'\''s own pixel shape, a 4:3 screen'\''s shape or square pixels]:shape:(file crt square)' \
                '--lossless[video: lossless picture and sound]' \
                '--crf[video: the encoder'\''s quality setting]:quality' \
                '--preset[video: the encoder'\''s speed preset]:preset:(ultrafast superfast veryfast faster fast medium slow slower veryslow placebo)' \
                '1:animation:_files -g "*.(#i)(fli|flc|flx)(-.)"' \
                '2:image, video or folder:_files -g "*.(#i)(gif|png|mp4|mkv|webm|mov)(-.)"'
            ;;
        play)
            _arguments \
                '--speed[frame interval in FLI steps of about 13.95 ms]:steps' \
                '--fps[frames a second]:frames a second' \
                '--loop[N passes, or N plays of the sound]:passes' \
                '--start[start S seconds in]:seconds' \
                '(--window --scale)--fullscreen[the full screen (the default)]' \
                '(--fullscreen)--window[a window instead of the full screen]' \
                '--scale[a window N times the picture'\''s shown size]:scale' \
                '--pixel-aspect[the picture'\''s shape]:shape:(4:3 square)' \
                '--no-audio[leave the sound out]' \
                '--volume[the sound at N percent]:percent (0 to 100)' \
                '(-q --quiet)'{-q,--quiet}'[no notes on standard output]' \
                '1:animation:_files -g "*.(#i)(fli|flc|flx)(-.)"' \
                '2:sound file:_files -g "*.(#i)(voc|wav|flac|ogg|mp3)(-.)"'
            ;;
        thumbnail)
            _arguments \
                '(-s --size)'{-s,--size}'[the longer side at most SIZE pixels]:size (1 to 4096)' \
                '--force[replace an output of another kind]' \
                '1:animation:_files -g "*.(#i)(fli|flc|flx)(-.)"' \
                '2:thumbnail:_files -g "*.(#i)(png|jpg|jpeg)(-.)"'
            ;;
        voc)
            _arguments \
                '--json[the listing as one JSON object]' \
                '--max-seconds[only the first S seconds of sound]:seconds' \
                '--force[replace an output of another kind]' \
                '1:voice file:_files -g "*.(#i)voc(-.)"' \
                '2:sound file:_files -g "*.(#i)(wav|flac)(-.)"'
            ;;
    esac
}

case $service in
    trelk) _trelk_player "$@" ;;
    flitool) _trelk_flitool "$@" ;;
esac
