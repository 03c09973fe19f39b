// SPDX-License-Identifier: MIT
// flitool export --to EXT FILE... FOLDER: many animations converted at once,
// one output per input named after it, several at a time. Each conversion is
// a single export of its own (this program run again), writing into a
// temporary folder inside FOLDER; a finished file takes its name there only
// when no file has it, so nothing is replaced, and after an interrupt the
// temporary folder goes with whatever was half written in it.
#pragma once

// Whether the command line asks for a batch: it holds --to, and its last name
// is not - (standard output).
bool export_batch_wanted(int argc, char** argv);
// argv[0] is the command's name, as for every command.
int export_batch(int argc, char** argv);
