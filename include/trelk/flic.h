/* SPDX-License-Identifier: MIT */
/**
 * @file flic.h
 * @brief Reading FLI, FLC and FLX animations frame by frame.
 *
 * A ::trelk_flic handle reads one animation from a path, from bytes in memory
 * or from a caller's reader, and holds one picture: the frame last reached.
 * Pictures are kept in the file's own pixel format (colour map indices, or
 * 15-, 16- or 24-bit pixels for deep-colour files) and can be had as RGB or
 * RGBA.
 *
 * Threads: handles share nothing, so different handles may be used from
 * different threads at once; one handle is used by one thread at a time.
 */
#ifndef TRELK_FLIC_H
#define TRELK_FLIC_H

#include "trelk/export.h"
#include "trelk/status.h"

#ifdef __cplusplus
extern "C" {
#endif

/** An open animation. Opaque; made by the `trelk_flic_open_` functions. */
typedef struct trelk_flic trelk_flic;

/** The kinds of file. */
enum trelk_flic_variant {
    /** FLI: 6-bit colour levels, speed in the player's steps of about 14 ms */
    TRELK_FLIC_FLI = 0,
    /** FLC: any size, 8-bit levels, speed in milliseconds */
    TRELK_FLIC_FLC = 1,
    /** FLX: FLC's records, made for deep colour */
    TRELK_FLIC_FLX = 2
};

/** How a picture holds a pixel. */
enum trelk_pixel_format {
    TRELK_PIXELS_INDEXED = 0, /**< one byte, an index into the colour map */
    TRELK_PIXELS_RGB555 = 1,  /**< a little-endian word: blue bits 0-4, green 5-9, red 10-14 */
    TRELK_PIXELS_RGB565 = 2,  /**< a little-endian word: blue bits 0-4, green 5-10, red 11-15 */
    TRELK_PIXELS_BGR24 = 3    /**< three bytes: blue, green, red */
};

/** The facts of an animation, from its header. */
typedef struct trelk_flic_info {
    int variant;         /**< ::trelk_flic_variant */
    int32_t width;       /**< pixels a line */
    int32_t height;      /**< lines */
    int32_t depth;       /**< bits a pixel: 8, 15, 16 or 24 */
    int32_t frame_count; /**< frames in one pass, the ring frame not counted */
    double frame_ms;     /**< milliseconds from one frame to the next, as the player waits */
    int32_t speed;       /**< the header's own speed: steps for FLI, ms for FLC and FLX */
    int speed_in_ms;     /**< nonzero when `speed` is in milliseconds */
    uint16_t aspect_x;   /**< pixel aspect, 0 when the file does not give it */
    uint16_t aspect_y;   /**< pixel aspect, 0 when the file does not give it */
    int pixel_format;    /**< ::trelk_pixel_format of trelk_flic_pixels() */
} trelk_flic_info;

/**
 * @brief Opens the animation at @p path.
 * @param path a file name, read until the handle is closed
 * @param out  receives the handle, or null on failure
 * @return ::TRELK_OK, or ::TRELK_ERR_ARGUMENT, ::TRELK_ERR_NO_FILE,
 *         ::TRELK_ERR_NOT_FLIC, ::TRELK_ERR_SHORT_FILE, ::TRELK_ERR_TOO_LARGE,
 *         ::TRELK_ERR_DEPTH, ::TRELK_ERR_NO_MEMORY. The caller owns the handle
 *         and closes it with trelk_flic_close(). No frame is read yet.
 */
TRELK_API int trelk_flic_open_path(const char* path, trelk_flic** out);

/**
 * @brief Opens an animation held in memory.
 *
 * The bytes are not copied: they must stay unchanged until the handle is
 * closed.
 * @param bytes the file's bytes
 * @param size  how many
 * @param out   receives the handle, or null on failure
 * @return as trelk_flic_open_path(), ::TRELK_ERR_NO_FILE aside.
 */
TRELK_API int trelk_flic_open_memory(const void* bytes, size_t size, trelk_flic** out);

/**
 * @brief Opens an animation read through @p read.
 *
 * @p read and @p user are used until the handle is closed, from the thread
 * using the handle.
 * @param read the caller's reader
 * @param user passed to @p read
 * @param size the length of the data
 * @param out  receives the handle, or null on failure
 * @return as trelk_flic_open_memory(), or ::TRELK_ERR_READ when @p read fails.
 */
TRELK_API int trelk_flic_open_reader(trelk_read_fn read, void* user, uint64_t size, trelk_flic** out);

/**
 * @brief Closes the handle and frees all it holds.
 * @param flic a handle, or null (ignored)
 */
TRELK_API void trelk_flic_close(trelk_flic* flic);

/**
 * @brief Copies the animation's facts into @p info.
 * @param flic the animation
 * @param info receives its facts
 * @return ::TRELK_OK, or ::TRELK_ERR_ARGUMENT for a null pointer.
 */
TRELK_API int trelk_flic_get_info(const trelk_flic* flic, trelk_flic_info* info);

/**
 * @brief Moves to the next frame in play order.
 *
 * The first call gives frame 0. After the last frame of a pass the ring frame
 * brings back frame 0, and the next pass goes on from frame 1, as the player
 * shows them, without end.
 * @param flic the animation
 * @return the frame's index in its pass (0-based), or ::TRELK_ERR_SHORT_FILE,
 *         ::TRELK_ERR_DAMAGED, ::TRELK_ERR_NO_MEMORY, ::TRELK_ERR_READ. After a
 *         failure the picture stays the one before; further calls fail with
 *         ::TRELK_ERR_STATE until trelk_flic_seek() succeeds.
 */
TRELK_API int trelk_flic_next(trelk_flic* flic);

/**
 * @brief Shows frame @p frame (0-based) of the first pass.
 *
 * Frames are delta-coded, so a seek back starts again from frame 0; a seek
 * forward goes on from the frame reached.
 * @param flic  the animation
 * @param frame 0 .. frame_count - 1
 * @return ::TRELK_OK, ::TRELK_ERR_ARGUMENT for a frame outside
 *         0 .. frame_count - 1, or a code of trelk_flic_next().
 */
TRELK_API int trelk_flic_seek(trelk_flic* flic, int32_t frame);

/**
 * @brief Where the animation stands.
 * @param flic the animation
 * @return the index in its pass of the frame shown, -1 before the first (or
 *         for a null handle).
 */
TRELK_API int32_t trelk_flic_frame(const trelk_flic* flic);

/**
 * @brief The picture of the frame shown.
 *
 * width x height pixels in the info's pixel format, lines one after the
 * other with nothing between them. Owned by the handle; valid until the next
 * call that moves the handle or closes it.
 * @param flic  the animation
 * @param bytes receives the picture's length in bytes (may be null)
 * @return the pixels, or null before the first frame or for a null handle.
 */
TRELK_API const uint8_t* trelk_flic_pixels(const trelk_flic* flic, size_t* bytes);

/**
 * @brief The colour map of the frame shown, as it is seen.
 *
 * 768 bytes: red, green and blue of entry i at 3 * i, in 8-bit levels (an
 * FLI file's 6-bit levels are widened as the display shows them). Used by
 * indexed pictures. Owned by the handle; valid until the next call that moves
 * the handle or closes it.
 * @param flic the animation
 * @return the map, or null before the first frame or for a null handle.
 */
TRELK_API const uint8_t* trelk_flic_color_map(const trelk_flic* flic);

/**
 * @brief The picture of the frame shown as 8-bit RGB or RGBA.
 *
 * Indexed pixels go through the colour map; 5- and 6-bit levels are widened
 * to 8 bits. With 4 channels every alpha byte is 255.
 * @param flic      the animation
 * @param out       room for @p out_bytes bytes
 * @param out_bytes at least width * height * @p channels
 * @param channels  3 for RGB, 4 for RGBA
 * @return ::TRELK_OK, ::TRELK_ERR_ARGUMENT (null pointer, a channel count
 *         other than 3 or 4, too little room), ::TRELK_ERR_STATE before the
 *         first frame.
 */
TRELK_API int trelk_flic_rgb(const trelk_flic* flic, uint8_t* out, size_t out_bytes, int channels);

#ifdef __cplusplus
}
#endif

#endif
