// SPDX-License-Identifier: MIT
// The text screen of the front end and its formatted output on stdout.
#pragma once

// Whether stdout is a terminal.
bool console_is_terminal();
// 80 x 25 colour text with a black background, cleared, cursor at the top
// left. On a terminal this is done with ANSI sequences; when stdout is not a
// terminal nothing is written. Returns whether the screen was prepared.
bool console_prepare_text_screen();
// Puts the terminal's attributes back to their defaults (the background
// colour included) when stdout is a terminal; nothing otherwise.
void console_restore_attributes();
// printf to stdout, flushed at once so that messages keep their order with
// anything the program's other outputs write. When stdout cannot take the
// text, it goes to stderr, then and for every later message.
int console_print(const char* format, ...) __attribute__((format(printf, 1, 2)));
