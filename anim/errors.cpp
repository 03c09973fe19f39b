// SPDX-License-Identifier: MIT
#include "anim/errors.h"

namespace {

// Indexed by the negated code.
const char* const ERROR_TEXTS[] = {
    "Everything seems ok",
    "Unknown error",
    "Out of memory",
    "Can't find file",
    "Can't make file (disk write-protected?)",
    "Not correct type of file",
    "File internally damaged",
    "Wrong resolution, not 320x200",
    "File too short",
    "Unable to write all of file",
    "Error during seek",
};

}  // namespace

const char* anim_error_text(ErrCode code) {
    if (code >= 0) return ERROR_TEXTS[0];
    // ERR_SEEK is the lowest code and has the table's last text; a code added below it must move
    // this bound.
    if (code < ERR_SEEK) return ERROR_TEXTS[1];
    // Only -10 to -1 get here, so -3 picks entry 3, "Can't find file".
    return ERROR_TEXTS[-code];
}
