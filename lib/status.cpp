// SPDX-License-Identifier: MIT
#include "trelk/status.h"

#include <cstddef>

#include "anim/flic_reader.h"
#include "lib/api_status.h"

namespace {

// Public codes beside the library's own, so that both give one text.
struct CodePair {
    int status;
    ErrCode code;
};

constexpr CodePair PAIRS[] = {
    {TRELK_ERR_NO_FILE, ERR_NO_FILE},
    {TRELK_ERR_NOT_FLIC, ERR_NOT_FLI},
    {TRELK_ERR_SHORT_FILE, ERR_SHORT_FILE},
    {TRELK_ERR_DAMAGED, ERR_DAMAGED},
    {TRELK_ERR_NO_MEMORY, ERR_NO_MEMORY},
    {TRELK_ERR_TOO_LARGE, FLIC_ERR_TOO_LARGE},
    {TRELK_ERR_DEPTH, FLIC_ERR_DEPTH},
    {TRELK_ERR_CREATE, ERR_CREATE},
    {TRELK_ERR_WRITE, ERR_WRITE},
    // A seek fails only where the data cannot be read.
    {TRELK_ERR_READ, ERR_SEEK},
    // The classic FLI writer takes only its own picture size.
    {TRELK_ERR_ARGUMENT, ERR_RESOLUTION},
};

}  // namespace

int api_status(ErrCode code) {
    if (code >= 0) return TRELK_OK;
    for (const CodePair& pair : PAIRS) {
        if (pair.code == code) return pair.status;
    }
    return TRELK_ERR_DAMAGED;
}

extern "C" const char* trelk_status_text(int status) {
    switch (status) {
        case TRELK_ERR_ARGUMENT:
            return "Invalid argument";
        case TRELK_ERR_NOT_VOC:
            return "Not a Creative Voice File";
        case TRELK_ERR_READ:
            return "Read failed";
        case TRELK_ERR_STATE:
            return "Call out of order";
        default:
            break;
    }
    for (const CodePair& pair : PAIRS) {
        if (pair.status == status) return flic_error_text(pair.code);
    }
    return flic_error_text(status >= 0 ? ERR_OK : ERR_UNKNOWN);
}
