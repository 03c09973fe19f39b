#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Layering rules that the compiler cannot see: SDL stays in the display and
# voice backends and in flitool's own player (tools/play, which has a window
# of its own rather than the stand-in PC's), and the portable library never
# reaches the host directly; a folder's detail/ headers stay its own.
set -u
cd "$1" || exit 2
status=0

sdl=$(grep -rlE '#include *[<"]SDL' --include='*.h' --include='*.cpp' . \
        | grep -vE '^\./(platform/display|platform/voice|tools/play|tests|bench|fuzz|build[^/]*)/' || true)
if [ -n "$sdl" ]; then
    echo "SDL included outside platform/display, platform/voice and tools/play:"; echo "$sdl"; status=1
fi

# pcsvc's file layer is the one place where the portable code meets POSIX.
host=$(grep -rnE '#include *<(unistd|fcntl|dirent|fnmatch|sys/[a-z]+)\.h>' anim animwrite pcsvc voc \
        | grep -v '^pcsvc/file_services' || true)
if [ -n "$host" ]; then
    echo "host headers in portable code:"; echo "$host"; status=1
fi

upward=$(grep -rnE '#include *"(player|tools|platform)/' anim animwrite pcsvc voc || true)
if [ -n "$upward" ]; then
    echo "portable library includes a module above it:"; echo "$upward"; status=1
fi
# The web page is built from the library alone, never from flitool's code.
web_tools=$(grep -rnE '#include *"tools/' web || true)
if [ -n "$web_tools" ]; then
    echo "the web page includes flitool's code:"; echo "$web_tools"; status=1
fi
# The stand-in PC drives its devices, never the other way round: the clock
# and the VGA know nothing of the display or of pc.cpp, and the display
# nothing of pc.cpp.
upward_in_pc=$(grep -rnE '#include *"platform/(pc\.h|display/)' platform/clock platform/vga || true)
upward_in_pc+=$(grep -rnE '#include *"platform/pc\.h"' platform/display || true)
if [ -n "$upward_in_pc" ]; then
    echo "a device of the stand-in PC includes what drives it:"; echo "$upward_in_pc"; status=1
fi
# A folder's detail/ headers are its own: only that folder, and the tests,
# benchmarks and fuzzers that look inside it, include them.
foreign_detail=$(grep -rnoE '#include *"[A-Za-z0-9_/]+/detail/' --include='*.h' --include='*.cpp' . \
        | grep -vE '^\./(tests|bench|fuzz|build[^/]*)/' \
        | sed -E 's#^\./([^:]*):[0-9]+:\#include *"(.*)/detail/$#\1 \2#' \
        | while read -r file folder; do
              case "$file" in "$folder"/*) ;; *) echo "$file includes $folder/detail/" ;; esac
          done)
if [ -n "$foreign_detail" ]; then
    echo "a folder's internal header included from outside it:"; echo "$foreign_detail"; status=1
fi
# libtrelk's installed headers stand alone: they include one another and C
# headers only, never the library's own modules.
public=$(grep -nE '#include *"' include/trelk/*.h | grep -vE '#include *"trelk/[a-z_]+\.h"' || true)
if [ -n "$public" ]; then
    echo "a public header includes what is not installed:"; echo "$public"; status=1
fi
exit $status
