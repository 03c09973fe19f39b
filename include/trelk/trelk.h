/* SPDX-License-Identifier: MIT */
/**
 * @file trelk.h
 * @brief libtrelk: reading and writing FLI, FLC and FLX animations and
 *        reading Creative Voice Files. Includes every other header.
 *
 * Every call returns a code of status.h or a value; nothing is kept in global
 * state, so handles may be used from several threads, one thread per handle
 * at a time.
 */
#ifndef TRELK_TRELK_H
#define TRELK_TRELK_H

#include "trelk/export.h"
#include "trelk/flic.h"
#include "trelk/flic_write.h"
#include "trelk/status.h"
#include "trelk/voc.h"

/** The headers' major version: a new one breaks the ABI (and the soname). */
#define TRELK_VERSION_MAJOR 0
/** The headers' minor version: a new one adds calls. */
#define TRELK_VERSION_MINOR 9
/** The headers' patch level. */
#define TRELK_VERSION_PATCH 0

#ifdef __cplusplus
extern "C" {
#endif

/**
 * @brief The version of the library linked.
 * @return major * 10000 + minor * 100 + patch, which may be newer than the
 *         headers' TRELK_VERSION_ macros.
 */
TRELK_API int trelk_version(void);

#ifdef __cplusplus
}
#endif

#endif
