/* SPDX-License-Identifier: MIT */
/**
 * @file export.h
 * @brief What every libtrelk header shares: the export mark and the
 *        caller's reader.
 */
#ifndef TRELK_EXPORT_H
#define TRELK_EXPORT_H

#include <stddef.h>
#include <stdint.h>

/** Marks a function the shared library exports. */
#if defined(TRELK_BUILDING_LIBRARY) && defined(__GNUC__)
#define TRELK_API __attribute__((visibility("default")))
#else
#define TRELK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/**
 * @brief A caller's source of bytes, for the `_open_reader` functions.
 *
 * Reads up to @p bytes bytes from @p offset into @p buffer. The library may
 * ask for any offset in any order, from the thread that is using the handle.
 *
 * @param user     the pointer given at open, passed back unchanged
 * @param offset   where to read from, counted from the start of the data
 * @param buffer   room for @p bytes bytes
 * @param bytes    how many bytes are wanted
 * @return the bytes read: fewer than @p bytes only where the data ends,
 *         -1 when the read fails (the call that needed it then returns
 *         ::TRELK_ERR_READ).
 */
typedef int64_t (*trelk_read_fn)(void* user, uint64_t offset, void* buffer, size_t bytes);

#ifdef __cplusplus
}
#endif

#endif
