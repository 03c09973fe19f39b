// SPDX-License-Identifier: MIT
// The one walk over FLIC records and chunks: how a frame record's header is
// judged and how the chunks of its data follow one another. The readers and
// the inspector (flitool info) all go through it.
#pragma once
#include <cstdint>

#include "anim/fli_format.h"
#include "pcsvc/byte_cursor.h"

enum FliRecordCheck : uint8_t {
    FLI_RECORD_FRAME,      // a frame whose data may be read
    FLI_RECORD_PREFIX,     // a prefix record, to be passed over by its size
    FLI_RECORD_BAD_MAGIC,  // neither: what follows is not records
    FLI_RECORD_TOO_SHORT,  // size below the record's own 16 header bytes
    FLI_RECORD_TOO_LONG,   // more data than the reader may hold
};

// `data_max` is the most chunk data the caller takes in one record.
FliRecordCheck fli_check_record(const FrameHeader* header, uint32_t data_max);
// The record's data length; only for a size that passed the check.
inline uint32_t fli_record_data_bytes(const FrameHeader* header) {
    return header->size - FRAME_HEADER_BYTES;
}

struct FliChunk {
    int32_t offset;        // from the start of the frame's data
    uint32_t stored_size;  // as the file has it
    uint32_t size;         // what the walk uses: the stored size under the walk's mask
    uint16_t type;
    const uint8_t* payload;
    // Bytes from the payload to the end of the frame's data, which may be
    // more or (in a damaged chunk) less than size - 6.
    int32_t payload_bytes;
};

struct FliChunkWalk {
    const uint8_t* data;
    int32_t data_bytes;
    int64_t position;     // may pass data_bytes when a chunk's size points past the end
    int16_t chunks_left;  // the record's count, taken as signed
    uint32_t size_mask;   // FLI_CHUNK_SIZE_MASK for classic FLI, all bits for FLC
};

enum FliChunkStep : uint8_t {
    FLI_CHUNK_NEXT,        // `chunk` holds the next chunk
    FLI_CHUNK_DONE,        // the stated number of chunks has been walked
    FLI_CHUNK_NO_ROOM,     // the next chunk's header would pass the end of the data
    FLI_CHUNK_UNDERSIZED,  // `chunk` holds a chunk whose size is below its own header: the walk ends
};

// The count is taken as a signed 16-bit number: 0 and every value from
// 0x8000 up walk no chunk.
// Inline, since the decoder takes a step for every chunk of every frame.
inline FliChunkWalk fli_chunk_walk(uint16_t chunk_count, const uint8_t* data, int32_t data_bytes,
                                   uint32_t size_mask) {
    return {data, data_bytes, 0, static_cast<int16_t>(chunk_count), size_mask};
}

inline FliChunkStep fli_next_chunk(FliChunkWalk* walk, FliChunk* chunk) {
    if (walk->chunks_left <= 0) return FLI_CHUNK_DONE;
    const int64_t left = walk->data_bytes - walk->position;
    if (left < CHUNK_HEADER_BYTES) return FLI_CHUNK_NO_ROOM;
    ByteCursor at = byte_cursor(walk->data + walk->position, static_cast<int32_t>(left));
    chunk->offset = static_cast<int32_t>(walk->position);
    chunk->stored_size = byte_cursor_u32(at);
    chunk->size = chunk->stored_size & walk->size_mask;
    chunk->type = byte_cursor_u16(at);
    chunk->payload = at.next;
    chunk->payload_bytes = at.left;
    // A size below the header's own 6 bytes would leave the walk standing on
    // the same chunk.
    if (chunk->size < static_cast<uint32_t>(CHUNK_HEADER_BYTES)) {
        walk->chunks_left = 0;
        return FLI_CHUNK_UNDERSIZED;
    }
    --walk->chunks_left;
    walk->position += chunk->size;
    return FLI_CHUNK_NEXT;
}

// The packets of a colour chunk's payload (FLI_COLOR or COLOR_256): a packet
// count, then for each packet an entry skip, an entry count (0 meaning 256)
// and as many RGB triples. The walk stops where a packet's two header bytes
// are not in the data; it does not look at the triples.
struct FliColorWalk {
    const uint8_t* data;
    int32_t data_bytes;
    int64_t position;  // the next packet's header; may pass data_bytes when triples are cut
    int32_t packets_left;
    int32_t entry;  // where the next packet's skip counts from
};

struct FliColorPacket {
    int32_t first_entry;  // may be past the 256 entries of a damaged chunk
    int32_t count;
    int64_t offset;  // of its triples, from the start of the payload
};

inline FliColorWalk fli_color_walk(const uint8_t* payload, int32_t payload_bytes) {
    // A payload too short for the count has no packets: the count reads as 0.
    ByteCursor in = byte_cursor(payload, payload_bytes);
    const int32_t packets = byte_cursor_u16(in);
    return {payload, payload_bytes, 2, packets, 0};
}

inline bool fli_next_color_packet(FliColorWalk* walk, FliColorPacket* packet) {
    if (walk->packets_left <= 0 || walk->data_bytes - walk->position < 2) return false;
    ByteCursor at = byte_cursor(walk->data + walk->position, 2);
    packet->first_entry = walk->entry + byte_cursor_u8(at);
    const uint8_t count = byte_cursor_u8(at);
    packet->count = count == 0 ? FLI_COLOR_ENTRIES : count;
    packet->offset = walk->position + 2;
    --walk->packets_left;
    walk->entry = packet->first_entry + packet->count;
    walk->position = packet->offset + 3 * int64_t{packet->count};
    return true;
}
