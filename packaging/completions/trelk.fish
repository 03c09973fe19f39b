# SPDX-License-Identifier: MIT
# fish completion for trelk: the animation, then the voice file.

# Files under the word being typed whose extension (in either case) is one of
# the arguments, and folders to go on into.
function __trelk_files
    for path in (commandline -ct)*
        if test -d $path
            echo $path/
        else if contains -- (string lower -- (string replace -r '.*\.' '' -- $path)) $argv
            echo $path
        end
    end
end

complete -c trelk -f
complete -c trelk -n 'test (count (commandline -opc)) -eq 1' -a '(__trelk_files fli flc)'
complete -c trelk -n 'test (count (commandline -opc)) -eq 2' -a '(__trelk_files voc)'
