// SPDX-License-Identifier: MIT
// The text screen service on a terminal (a pseudo-terminal here) and on a
// pipe, and the formatted output that goes with it.
#include "platform/console/console.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// Runs `body` in a child whose standard output is a terminal (or a pipe) and
// returns everything the child wrote there.
std::string output_of_child(bool on_terminal, void (*body)()) {
    int read_end = -1;
    pid_t child = -1;
    if (on_terminal) {
        child = forkpty(&read_end, nullptr, nullptr, nullptr);
    } else {
        int fds[2];
        if (pipe(fds) != 0) return "pipe failed";
        child = fork();
        if (child == 0) {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
        }
        close(fds[1]);
        read_end = fds[0];
    }
    if (child == 0) {
        body();
        _exit(0);
    }
    std::string text;
    char buffer[256];
    for (;;) {
        const ssize_t n = read(read_end, buffer, sizeof buffer);
        if (n <= 0) break;  // a pseudo-terminal reports EIO once the child is gone
        text.append(buffer, static_cast<size_t>(n));
    }
    close(read_end);
    waitpid(child, nullptr, 0);
    return text;
}

void prepare_and_print() {
    const bool prepared = console_prepare_text_screen();
    console_print("[%s %d %s]", console_is_terminal() ? "terminal" : "pipe", 42,
                  prepared ? "prepared" : "left");
}

TEST(ConsoleTest, TerminalGetsABlackClearedScreenWithTheCursorHome) {
    const std::string text = output_of_child(true, prepare_and_print);
    // Normal attributes, black background, screen cleared, cursor home; then the text.
    EXPECT_EQ(text, "\x1b[0m\x1b[40m\x1b[2J\x1b[H[terminal 42 prepared]");
}

TEST(ConsoleTest, PipeGetsOnlyTheText) {
    EXPECT_EQ(output_of_child(false, prepare_and_print), "[pipe 42 left]");
}

}  // namespace
