/*
 * Writes text and ANSI sequences through stdio's stdout and flushes after each write; the
 * sequences go out only when standard output is a terminal, so redirected output stays free of
 * them.
 */
#include "platform/console/console.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>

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

// Gives back vprintf's result, negative when the output failed.
int console_print(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vprintf(format, arguments);
    va_end(arguments);
    std::fflush(stdout);
    return written;
}
