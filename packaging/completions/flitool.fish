# SPDX-License-Identifier: MIT
# fish completion for flitool: its commands, their options, and files by the
# extensions each command takes at each place.

# Files under the word being typed whose extension (in either case) is one of
# the arguments, and folders to go on into.
function __flitool_files
    for path in (commandline -ct)*
        if test -d $path
            echo $path/
        else if contains -- (string lower -- (string replace -r '.*\.' '' -- $path)) $argv
            echo $path
        end
    end
end

# Options that take the next word as their value.
set -g __flitool_valued --speed --pixel-aspect --sheet --frame --max-frames --voice --loops --size --crf --preset --max-seconds --fps --loop --scale --delay-ms --volume --start --to -j --jobs -s

# How many names follow the command, options and their values left out.
function __flitool_names
    set -l words (commandline -opc)
    set -l count 0
    set -l skip 0
    for word in $words[3..-1]
        if test $skip -eq 1
            set skip 0
        else if contains -- $word $__flitool_valued
            set skip 1
        else if not string match -q -- '-*' $word
            set count (math $count + 1)
        end
    end
    echo $count
end

# The command being completed: `flitool COMMAND` with N names after it so far.
function __flitool_at
    set -l words (commandline -opc)
    test (count $words) -ge 2; and test "$words[2]" = $argv[1]; or return 1
    test (count $argv) -lt 2; or test (__flitool_names) -eq $argv[2]
end

set -l commands demo info dump make export play thumbnail voc
complete -c flitool -f
complete -c flitool -n "not __fish_seen_subcommand_from $commands" -s h -l help -d 'List the commands'
complete -c flitool -n "not __fish_seen_subcommand_from $commands" -l version -d 'Print the version'
complete -c flitool -n "not __fish_seen_subcommand_from $commands" -a demo -d 'Write the bundled demo animation and tune'
complete -c flitool -n "not __fish_seen_subcommand_from $commands" -a info -d "List an FLI or FLC file's header, records and play time"
complete -c flitool -n "not __fish_seen_subcommand_from $commands" -a dump -d "Write the decoder's state after every record"
complete -c flitool -n "not __fish_seen_subcommand_from $commands" -a make -d 'Make an FLI or FLC file from PNG or JPEG frames or an animated GIF'
complete -c flitool -n "not __fish_seen_subcommand_from $commands" -a export -d "Write an FLI or FLC file's frames as a GIF, PNG files or a video"
complete -c flitool -n "not __fish_seen_subcommand_from $commands" -a play -d 'Play an FLI or FLC file full screen or in a window, with or without sound'
complete -c flitool -n "not __fish_seen_subcommand_from $commands" -a thumbnail -d 'Write a small PNG of an animation, as file managers show it'
complete -c flitool -n "not __fish_seen_subcommand_from $commands" -a voc -d "List a voice file's blocks, or write its sound as WAV or FLAC"

# Names, once the word before is not an option waiting for its value.
function __flitool_name_at
    not __fish_prev_arg_in $__flitool_valued; and __flitool_at $argv
end

complete -c flitool -n '__flitool_at demo' -a '(__fish_complete_directories)'
complete -c flitool -n '__flitool_at demo' -l force -d 'Replace a demo.fli or demo.voc of another kind'
complete -c flitool -n '__flitool_at info' -l json -d 'The listing as one JSON object'
complete -c flitool -n '__flitool_at info' -a '(__flitool_files fli flc flx)'
complete -c flitool -n '__flitool_at dump' -a '(__flitool_files fli flc flx)'

complete -c flitool -n '__flitool_at make' -l speed -x -d 'FLI: frame interval in steps of 65 clock units'
complete -c flitool -n '__flitool_at make' -l delay-ms -x -d 'FLC: frame interval in milliseconds'
complete -c flitool -n '__flitool_at make' -l fps -x -d 'FLC: frames a second'
complete -c flitool -n '__flitool_at make' -l size -x -d "FLC: the frame size, WxH"
complete -c flitool -n '__flitool_at make' -l fit -d 'Scale pictures to fit the frame'
complete -c flitool -n '__flitool_at make' -l pixel-aspect -x -a 'crt square' -d 'FLI with --fit: the 4:3 screen shape or pixel for pixel'
complete -c flitool -n '__flitool_at make' -l dither -d 'Spread colour errors to neighbours'
complete -c flitool -n '__flitool_at make' -l threads -x -d 'Compress frames on this many threads'
complete -c flitool -n '__flitool_at make' -l force -d 'Replace the output whatever it is'
complete -c flitool -n '__flitool_name_at make 0' -a '(__flitool_files fli flc)'
complete -c flitool -n '__flitool_name_at make; and test (__flitool_names) -ge 1' -a '(__flitool_files png gif jpg jpeg)'

complete -c flitool -n '__flitool_at export' -l frame -x -d 'Only frame N'
complete -c flitool -n '__flitool_at export' -l sheet -x -a '(__flitool_files png)' -d 'Also a contact sheet'
complete -c flitool -n '__flitool_at export' -l strict -d 'Write nothing when a frame cannot be read'
complete -c flitool -n '__flitool_at export' -l max-frames -x -d 'Only the first N frames'
complete -c flitool -n '__flitool_at export' -l max-seconds -x -d 'Video: end after S seconds'
complete -c flitool -n '__flitool_at export' -l to -x -a 'gif mp4 mkv webm mov' -d 'Many files at once, into a folder; with - what standard output gets'
complete -c flitool -n '__flitool_at export' -s j -l jobs -x -d 'With --to, N exports at once'
complete -c flitool -n '__flitool_at export' -l fps -x -d "Frames a second, in place of the file's speed"
complete -c flitool -n '__flitool_at export' -l speed -x -d "Frame interval in FLI steps, in place of the file's speed"
complete -c flitool -n '__flitool_at export' -l voice -x -a '(__flitool_files voc wav flac ogg mp3)' -d 'Video: loop for as long as the voice sounds'
complete -c flitool -n '__flitool_at export' -l force -d 'Replace an output of another kind'
complete -c flitool -n '__flitool_at export' -l loops -x -d 'Video without a voice: N passes'
complete -c flitool -n '__flitool_at export' -l size -x -d "Video: the picture's size, WxH"
complete -c flitool -n '__flitool_at export' -l native -d 'Video: 320 x 200 shown at 4:3'
complete -c flitool -n '__flitool_at export' -l pixel-aspect -x -a 'file crt square' -d "Video: the file's own pixel shape, a 4:3 screen's shape or square pixels"
complete -c flitool -n '__flitool_at export' -l lossless -d 'Video: lossless picture and sound'
complete -c flitool -n '__flitool_at export' -l crf -x -d "Video: the encoder's quality setting"
complete -c flitool -n '__flitool_at export' -l preset -x -a 'ultrafast superfast veryfast faster fast medium slow slower veryslow placebo' -d "Video: the encoder's speed preset"
complete -c flitool -n '__flitool_name_at export 0' -a '(__flitool_files fli flc flx)'
complete -c flitool -n '__flitool_name_at export 1' -a '(__flitool_files gif png mp4 mkv webm mov)'

complete -c flitool -n '__flitool_at play' -l speed -x -d 'Frame interval in FLI steps of about 13.95 ms'
complete -c flitool -n '__flitool_at play' -l fps -x -d 'Frames a second'
complete -c flitool -n '__flitool_at play' -l loop -x -d 'N passes, or N plays of the sound'
complete -c flitool -n '__flitool_at play' -l start -x -d 'Start S seconds in'
complete -c flitool -n '__flitool_at play' -l fullscreen -d 'The full screen (the default)'
complete -c flitool -n '__flitool_at play' -l window -d 'A window instead of the full screen'
complete -c flitool -n '__flitool_at play' -l scale -x -d "A window N times the picture's shown size"
complete -c flitool -n '__flitool_at play' -l pixel-aspect -x -a '4:3 square' -d "The picture's shape"
complete -c flitool -n '__flitool_at play' -l no-audio -d 'Leave the sound out'
complete -c flitool -n '__flitool_at play' -l volume -x -d 'The sound at N percent, 0 to 100'
complete -c flitool -n '__flitool_at play' -s q -l quiet -d 'No notes on standard output'
complete -c flitool -n '__flitool_name_at play 0' -a '(__flitool_files fli flc flx)'
complete -c flitool -n '__flitool_name_at play 1' -a '(__flitool_files voc wav flac ogg mp3)'
complete -c flitool -n '__flitool_at thumbnail' -s s -l size -x -d 'The longer side at most SIZE pixels'
complete -c flitool -n '__flitool_name_at thumbnail 0' -a '(__flitool_files fli flc flx)'
complete -c flitool -n '__flitool_at thumbnail' -l force -d 'Replace an output of another kind'
complete -c flitool -n '__flitool_name_at thumbnail 1' -a '(__flitool_files png jpg jpeg)'
complete -c flitool -n '__flitool_at voc' -l json -d 'The listing as one JSON object'
complete -c flitool -n '__flitool_at voc' -l max-seconds -x -d 'Only the first S seconds of sound'
complete -c flitool -n '__flitool_at voc' -l force -d 'Replace an output of another kind'
complete -c flitool -n '__flitool_name_at voc 0' -a '(__flitool_files voc)'
complete -c flitool -n '__flitool_name_at voc 1' -a '(__flitool_files wav flac)'
