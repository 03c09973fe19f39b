// SPDX-License-Identifier: MIT
#include "platform/voice/detail/voice_quiet.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

// Points standard error at /dev/null until voice_quiet_end puts the saved descriptor back; -1
// means nothing was redirected.
VoiceQuiet voice_quiet_begin() {
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved < 0 || null < 0 || dup2(null, STDERR_FILENO) < 0) {
        if (saved >= 0) close(saved);
        if (null >= 0) close(null);
        return {-1};
    }
    close(null);
    return {saved};
}

void voice_quiet_end(VoiceQuiet quiet) {
    if (quiet.saved_error < 0) return;
    // Flushed before the descriptor is restored, so text still buffered goes to /dev/null too.
    std::fflush(stderr);
    dup2(quiet.saved_error, STDERR_FILENO);
    close(quiet.saved_error);
}
