// SPDX-License-Identifier: MIT
// Ctrl-C and SIGTERM while playing: SDL turns them into a quit event, which
// a closed window also gives; this notes which signal came, so that the
// player can end with 128 + its number as a shell expects of an interrupted
// program. Installed after SDL's own handlers, which it calls on.
#pragma once
#include <csignal>

class PlayInterrupt {
public:
    PlayInterrupt();
    ~PlayInterrupt();
    PlayInterrupt(const PlayInterrupt&) = delete;
    PlayInterrupt& operator=(const PlayInterrupt&) = delete;

    // 0 until a signal came.
    static int signal_number();

private:
    struct sigaction before_int_ {
    }, before_term_{};
};
