// SPDX-License-Identifier: MIT
// A file written beside its target under a hidden name of its own, which
// takes the target's name only once it is complete: whoever looks at the
// target sees what was there before or the whole new file. A library may not
// take signals, so a process killed while writing leaves the hidden file.
#pragma once

struct ReplacingFile {
    char* target;     // what is replaced: the file a link at the name points to
    char* temporary;  // null once committed or discarded
    int descriptor;   // open for reading and writing
};

// TRELK_OK, TRELK_ERR_CREATE (no folder, a folder at the name, no room to
// make a file beside it) or TRELK_ERR_NO_MEMORY.
int replacing_file_open(const char* target, ReplacingFile* file);
// Gives the temporary file the target's name once it is on the disk;
// TRELK_OK or TRELK_ERR_WRITE. Discards it either way.
int replacing_file_commit(ReplacingFile* file);
// Removes the temporary file, leaving the target as it was.
void replacing_file_discard(ReplacingFile* file);
