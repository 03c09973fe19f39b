/* SPDX-License-Identifier: MIT */
/**
 * @file status.h
 * @brief Result codes of every libtrelk call and their texts.
 *
 * Calls return ::TRELK_OK (0) or a non-negative value on success and one of
 * the negative codes below on failure. A failed call leaves its handle usable
 * unless its own description says otherwise.
 */
#ifndef TRELK_STATUS_H
#define TRELK_STATUS_H

#include "trelk/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Result codes. */
enum trelk_status {
    TRELK_OK = 0,              /**< success */
    TRELK_ERR_ARGUMENT = -1,   /**< a null handle or pointer, or a value out of range */
    TRELK_ERR_NO_FILE = -2,    /**< the file cannot be opened */
    TRELK_ERR_NOT_FLIC = -3,   /**< the data is not an FLI, FLC or FLX file */
    TRELK_ERR_NOT_VOC = -4,    /**< the data is not a Creative Voice File */
    TRELK_ERR_SHORT_FILE = -5, /**< the data ends inside a record it needs */
    TRELK_ERR_DAMAGED = -6,    /**< a record is not what it must be */
    TRELK_ERR_NO_MEMORY = -7,  /**< memory ran out */
    TRELK_ERR_TOO_LARGE = -8,  /**< a picture side beyond 4096, or 0 */
    TRELK_ERR_DEPTH = -9,      /**< a pixel depth the library does not decode */
    TRELK_ERR_READ = -10,      /**< the caller's reader failed */
    TRELK_ERR_CREATE = -11,    /**< the output file cannot be made */
    TRELK_ERR_WRITE = -12,     /**< the output file cannot be written in full */
    TRELK_ERR_STATE = -13      /**< a call out of order on its handle */
};

/**
 * @brief The text of a code, as flitool prints it (for example "File too
 *        short").
 * @return a static string, never null: "Everything seems ok" for any
 *         non-negative value, "Unknown error" for a code not listed above.
 *         Safe from any thread.
 */
TRELK_API const char* trelk_status_text(int status);

#ifdef __cplusplus
}
#endif

#endif
