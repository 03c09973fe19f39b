/* SPDX-License-Identifier: MIT */
/**
 * @file voc.h
 * @brief Reading Creative Voice Files (VOC): facts, blocks, the sound as the
 *        player makes it and the file's own samples.
 *
 * A ::trelk_voc handle reads one file from a path, from bytes in memory or
 * from a caller's reader. It gives the sound in one of two ways at a time:
 * rendered (trelk_voc_render_begin(), then trelk_voc_render()) or as decoded
 * samples (trelk_voc_read_pcm()).
 *
 * Threads: handles share nothing, so different handles may be used from
 * different threads at once; one handle is used by one thread at a time.
 */
#ifndef TRELK_VOC_H
#define TRELK_VOC_H

#include "trelk/export.h"
#include "trelk/status.h"

#ifdef __cplusplus
extern "C" {
#endif

/** An open voice file. Opaque; made by the `trelk_voc_open_` functions. */
typedef struct trelk_voc trelk_voc;

/** The facts of a voice file. */
typedef struct trelk_voc_info {
    int32_t version;     /**< the header's version, major in the high byte */
    int32_t block_count; /**< blocks up to the end block or the end of the data */
    int32_t sample_rate; /**< Hz of the first sound, rounded; 0 when there is none */
    int32_t channels;    /**< channels of the first sound; 0 when there is none */
    double seconds;      /**< how long one play lasts, an endless repeat played once */
    int endless;         /**< nonzero when a repeat goes on without end */
} trelk_voc_info;

/** Block types, as the file numbers them. */
enum trelk_voc_block_type {
    TRELK_VOC_END = 0,
    TRELK_VOC_SOUND = 1,
    TRELK_VOC_CONTINUE = 2,
    TRELK_VOC_SILENCE = 3,
    TRELK_VOC_MARKER = 4,
    TRELK_VOC_TEXT = 5,
    TRELK_VOC_REPEAT = 6,
    TRELK_VOC_REPEAT_END = 7,
    TRELK_VOC_EXTENDED = 8,
    TRELK_VOC_SOUND_EXT = 9
};

/** One block as the file holds it. */
typedef struct trelk_voc_block {
    int type;        /**< ::trelk_voc_block_type, or another number the file holds */
    uint64_t offset; /**< of the block's type byte */
    uint32_t length; /**< the payload length the block states */
    double rate_hz;  /**< sound and silence: the rate it plays at; 0 otherwise */
    int codec;       /**< sound: the file's codec number (0 8-bit PCM, 1-3 ADPCM, 4 16-bit PCM, ...) */
    int channels;    /**< sound: 1 or 2; 0 otherwise */
    int64_t frames;  /**< sound and silence: frames it plays */
    int32_t repeat;  /**< repeat: plays after the first, -1 without end */
    uint16_t marker; /**< marker: its value */
    int plays;       /**< nonzero when the block gives sound or silence */
} trelk_voc_block;

/** The card filters the player knows, for trelk_voc_render_begin(). */
enum trelk_card_filter {
    TRELK_CARD_NONE = 0, /**< the clean resampler */
    TRELK_CARD_SB1 = 1,  /**< the first card's output */
    TRELK_CARD_SB2 = 2,
    TRELK_CARD_SBPRO = 3
};

/** Flags of trelk_voc_render_begin(). */
enum trelk_voc_render_flags {
    /** the 2 ms rise from the middle level before the first frame, as the player starts a voice */
    TRELK_VOC_RISE = 1,
    /** the fall to the middle level after the last frame */
    TRELK_VOC_FALL = 2,
    /** an endless repeat plays once (as when writing a file), so the sound ends */
    TRELK_VOC_ONCE = 4,
    /** the sound exactly as the player plays it */
    TRELK_VOC_AS_PLAYER = TRELK_VOC_RISE
};

/** A marker the rendered sound has reached. */
typedef struct trelk_voc_marker {
    uint64_t frame; /**< output frames before it, counted from the first render */
    uint16_t value; /**< the marker block's value */
} trelk_voc_marker;

/**
 * @brief Opens the voice file at @p path, which is read whole here.
 * @param path a file name
 * @param out  receives the handle, or null on failure
 * @return ::TRELK_OK, ::TRELK_ERR_ARGUMENT, ::TRELK_ERR_NO_FILE,
 *         ::TRELK_ERR_NOT_VOC, ::TRELK_ERR_NO_MEMORY, ::TRELK_ERR_READ. The
 *         caller owns the handle and closes it with trelk_voc_close().
 */
TRELK_API int trelk_voc_open_path(const char* path, trelk_voc** out);

/**
 * @brief Opens a voice file held in memory. The bytes are not copied: they
 *        must stay unchanged until the handle is closed.
 * @param bytes the file's bytes
 * @param size  how many
 * @param out   receives the handle, or null on failure
 * @return as trelk_voc_open_path(), ::TRELK_ERR_NO_FILE aside.
 */
TRELK_API int trelk_voc_open_memory(const void* bytes, size_t size, trelk_voc** out);

/**
 * @brief Opens a voice file read through @p read, which reads it whole here
 *        and is not used after.
 * @param read the caller's reader
 * @param user passed to @p read
 * @param size the length of the data
 * @param out  receives the handle, or null on failure
 * @return as trelk_voc_open_memory(), or ::TRELK_ERR_READ.
 */
TRELK_API int trelk_voc_open_reader(trelk_read_fn read, void* user, uint64_t size, trelk_voc** out);

/**
 * @brief Closes the handle and frees all it holds.
 * @param voc a handle, or null (ignored)
 */
TRELK_API void trelk_voc_close(trelk_voc* voc);

/**
 * @brief Copies the file's facts into @p info.
 * @param voc  the voice file
 * @param info receives its facts
 * @return ::TRELK_OK, or ::TRELK_ERR_ARGUMENT for a null pointer.
 */
TRELK_API int trelk_voc_get_info(const trelk_voc* voc, trelk_voc_info* info);

/**
 * @brief Block @p index (0-based, in file order) into @p block.
 * @param voc   the voice file
 * @param index 0 .. block_count - 1
 * @param block receives the block
 * @return ::TRELK_OK, or ::TRELK_ERR_ARGUMENT for a null pointer or an index
 *         outside 0 .. block_count - 1.
 */
TRELK_API int trelk_voc_get_block(const trelk_voc* voc, int32_t index, trelk_voc_block* block);

/**
 * @brief Starts the sound over from the first block, rendered as stereo
 *        16-bit frames at @p rate_hz.
 * @param voc         the voice file
 * @param rate_hz     8000 to 192000
 * @param card_filter ::trelk_card_filter
 * @param flags       ::trelk_voc_render_flags; ::TRELK_VOC_AS_PLAYER for the
 *                    player's own sound
 * @return ::TRELK_OK, ::TRELK_ERR_ARGUMENT, ::TRELK_ERR_NO_MEMORY.
 */
TRELK_API int trelk_voc_render_begin(trelk_voc* voc, int32_t rate_hz, int card_filter, int flags);

/**
 * @brief The next stretch of rendered sound.
 *
 * Writes up to @p capacity stereo frames (left first) and the markers met on
 * the way. With little marker room it stops early at a marker, so call again.
 * @param voc             the voice file, after trelk_voc_render_begin()
 * @param stereo_frames   room for @p capacity frames of two samples
 * @param capacity        frames of room, at least 1
 * @param markers         room for @p marker_capacity markers, or null
 * @param marker_capacity markers of room, at least 1 when @p markers is given
 * @param marker_count    receives the markers written (may be null)
 * @return the frames written; 0 with no marker
 *         once the sound has ended; ::TRELK_ERR_READ when the source failed
 *         (the sound stops there); ::TRELK_ERR_STATE without
 *         trelk_voc_render_begin(); ::TRELK_ERR_ARGUMENT.
 */
TRELK_API int32_t trelk_voc_render(trelk_voc* voc, int16_t* stereo_frames, int32_t capacity,
                                   trelk_voc_marker* markers, int32_t marker_capacity, int32_t* marker_count);

/** The format of what one trelk_voc_read_pcm() call gave. */
typedef struct trelk_voc_pcm_format {
    double rate_hz; /**< the rate the samples play at */
    int channels;   /**< 1 or 2: samples of a frame, left first */
} trelk_voc_pcm_format;

/**
 * @brief The file's own sound, decoded to signed 16-bit samples, in play
 *        order (repeats played out, an endless one once; silence as the level
 *        before it), at the file's rates and channels.
 *
 * The first call after opening (or after rendering) starts from the first
 * block. Each call gives whole frames of one rate and channel count, told in
 * @p format; a file whose format changes gives each part in its own calls.
 * Markers are passed over (trelk_voc_get_block() lists them).
 * @param voc      the voice file
 * @param samples  room for @p capacity samples
 * @param capacity samples of room, at least 16
 * @param format   receives the samples' format (may be null)
 * @return the samples written, 0 at the end, ::TRELK_ERR_READ when the source
 *         failed, ::TRELK_ERR_ARGUMENT.
 */
TRELK_API int32_t trelk_voc_read_pcm(trelk_voc* voc, int16_t* samples, int32_t capacity,
                                     trelk_voc_pcm_format* format);

#ifdef __cplusplus
}
#endif

#endif
