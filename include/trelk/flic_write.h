/* SPDX-License-Identifier: MIT */
/**
 * @file flic_write.h
 * @brief Writing FLI and FLC animations of indexed pictures.
 *
 * A ::trelk_flic_writer makes one file: trelk_flic_create(), a
 * trelk_flic_add_frame() for each picture, then trelk_flic_finish(), which
 * adds the ring frame back to the first picture. The file is written beside
 * @p path under another name and takes its place only once it is complete,
 * so a file already at @p path is kept whole until then.
 *
 * Threads: writers share nothing; one writer is used by one thread at a time.
 */
#ifndef TRELK_FLIC_WRITE_H
#define TRELK_FLIC_WRITE_H

#include "trelk/export.h"
#include "trelk/flic.h"
#include "trelk/status.h"

#ifdef __cplusplus
extern "C" {
#endif

/** A file being written. Opaque; made by trelk_flic_create(). */
typedef struct trelk_flic_writer trelk_flic_writer;

/**
 * @brief Begins an animation at @p path.
 *
 * @param path     the file to make, or to replace once the new one is complete
 * @param variant  ::TRELK_FLIC_FLI (320 x 200 only, speed rounded to the
 *                 player's steps of about 14 ms) or ::TRELK_FLIC_FLC (any
 *                 size up to 4096 x 4096, speed rounded to whole milliseconds)
 * @param width    pixels a line
 * @param height   lines
 * @param frame_ms milliseconds from one frame to the next, at least 0: up to
 *                 32767 steps (about 457 s) for FLI, 2^32 - 1 for FLC
 * @param out      receives the writer, or null on failure
 * @return ::TRELK_OK, ::TRELK_ERR_ARGUMENT (null pointer, unknown variant, a
 *         speed out of range, an FLI size other than 320 x 200),
 *         ::TRELK_ERR_TOO_LARGE, ::TRELK_ERR_CREATE, ::TRELK_ERR_WRITE,
 *         ::TRELK_ERR_NO_MEMORY. The caller owns the writer and ends it with
 *         trelk_flic_finish() or trelk_flic_abandon().
 */
TRELK_API int trelk_flic_create(const char* path, int variant, int32_t width, int32_t height, double frame_ms,
                                trelk_flic_writer** out);

/**
 * @brief Appends a picture. Nothing passed is kept after the call.
 *
 * @param writer     the writer
 * @param indices    height lines of width colour map indices
 * @param line_bytes from the start of one line to the next, at least width
 * @param color_map  768 bytes: red, green, blue of entry i at 3 * i, 8-bit
 *                   levels (an FLI file keeps their top 6 bits)
 * @return ::TRELK_OK, ::TRELK_ERR_ARGUMENT, ::TRELK_ERR_WRITE,
 *         ::TRELK_ERR_NO_MEMORY, ::TRELK_ERR_STATE after a failed write (the
 *         writer then only takes trelk_flic_abandon()).
 */
TRELK_API int trelk_flic_add_frame(trelk_flic_writer* writer, const uint8_t* indices, size_t line_bytes,
                                   const uint8_t* color_map);

/**
 * @brief Adds the ring frame back to the first picture, completes the file
 *        and puts it at the path given to trelk_flic_create().
 *
 * Frees the writer whatever the result; on failure nothing is left at the
 * path but what was there before.
 * @param writer the writer, freed here
 * @return ::TRELK_OK, ::TRELK_ERR_ARGUMENT for a null writer,
 *         ::TRELK_ERR_STATE when no picture was added or a write had failed,
 *         ::TRELK_ERR_WRITE.
 */
TRELK_API int trelk_flic_finish(trelk_flic_writer* writer);

/**
 * @brief Removes what was written and frees the writer; the file that was at
 *        the path (if any) stays as it was.
 * @param writer the writer, or null (ignored)
 */
TRELK_API void trelk_flic_abandon(trelk_flic_writer* writer);

#ifdef __cplusplus
}
#endif

#endif
