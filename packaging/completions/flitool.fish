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

# How many names follow the command, options and their values left out.
function __flitool_names
    set -l words (commandline -opc)
    set -l count 0
    set -l skip 0
    for word in $words[3..-1]
        if test $skip -eq 1
            set skip 0
        else if contains -- $word --speed --sheet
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

set -l commands demo info dump make export voc
complete -c flitool -f
complete -c flitool -n "not __fish_seen_subcommand_from $commands" -s h -l help -d 'List the commands'
complete -c flitool -n "not __fish_seen_subcommand_from $commands" -a demo -d 'Write the bundled demo animation and tune'
complete -c flitool -n "not __fish_seen_subcommand_from $commands" -a info -d "List an FLI file's header, records and play time"
complete -c flitool -n "not __fish_seen_subcommand_from $commands" -a dump -d "Write the decoder's state after every record"
complete -c flitool -n "not __fish_seen_subcommand_from $commands" -a make -d 'Make an FLI file from PNG frames or an animated GIF'
complete -c flitool -n "not __fish_seen_subcommand_from $commands" -a export -d "Write an FLI file's frames as a GIF or PNG files"
complete -c flitool -n "not __fish_seen_subcommand_from $commands" -a voc -d "List a voice file's blocks, or write its sound as WAV"

complete -c flitool -n '__flitool_at demo' -a '(__fish_complete_directories)'
complete -c flitool -n '__flitool_at info' -l json -d 'The listing as one JSON object'
complete -c flitool -n '__flitool_at info' -a '(__flitool_files fli flc)'
complete -c flitool -n '__flitool_at dump' -a '(__flitool_files fli flc)'
complete -c flitool -n '__flitool_at make' -l speed -x -d 'Frame interval in clock steps'
complete -c flitool -n '__flitool_at make' -l fit -d 'Scale pictures to fit 320 x 200'
complete -c flitool -n '__flitool_at make' -l dither -d 'Spread colour errors to neighbours'
complete -c flitool -n '__flitool_at make 0' -a '(__flitool_files fli)'
complete -c flitool -n 'not __fish_prev_arg_in --speed; and __flitool_at make; and test (__flitool_names) -ge 1' -a '(__flitool_files png gif)'
complete -c flitool -n '__flitool_at export' -l sheet -x -a '(__flitool_files png)' -d 'Also a contact sheet'
complete -c flitool -n 'not __fish_prev_arg_in --sheet; and __flitool_at export 0' -a '(__flitool_files fli flc)'
complete -c flitool -n 'not __fish_prev_arg_in --sheet; and __flitool_at export 1' -a '(__flitool_files gif)'
complete -c flitool -n '__flitool_at voc' -l json -d 'The listing as one JSON object'
complete -c flitool -n '__flitool_at voc 0' -a '(__flitool_files voc)'
complete -c flitool -n '__flitool_at voc 1' -a '(__flitool_files wav)'
