// SPDX-License-Identifier: MIT
#include "platform/console/console.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <vector>

bool console_is_terminal() {
    return isatty(STDOUT_FILENO) == 1;
}

bool console_prepare_text_screen() {
    if (!console_is_terminal()) return false;
    // Normal attributes, black background, whole screen cleared, cursor home.
    std::fputs("\x1b[0m\x1b[40m\x1b[2J\x1b[H", stdout);
    std::fflush(stdout);
    return true;
}

void console_restore_attributes() {
    if (!console_is_terminal()) return;
    std::fputs("\x1b[0m", stdout);
    std::fflush(stdout);
}

namespace {

// Once standard output has refused a message (a full device, a closed
// pipe), every later one goes to standard error instead, so none is lost.
bool stdout_refused = false;

}  // namespace

int console_print(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    if (length < 0) {
        va_end(again);
        return length;
    }
    std::vector<char> text(static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    if (!stdout_refused) {
        const bool written =
            std::fwrite(text.data(), 1, static_cast<size_t>(length), stdout) == static_cast<size_t>(length) &&
            std::fflush(stdout) == 0;
        if (written) return length;
        stdout_refused = true;
    }
    std::fputs(text.data(), stderr);
    return length;
}
