// SPDX-License-Identifier: MIT
// An FLC file of two frames, one of which takes minutes to decode: 24-bit
// pixels at 4096 x 4096 (a 48 MB picture), the other frame with no chunks
// and the slow one with 32,767 chunks (as many as a frame may hold; the
// count is read signed) that each clear the whole picture, in 197 KB.
const SIDE = 4096;
const DEPTH = 24;
const FLC_MAGIC = 0xAF12;
const FRAME_MAGIC = 0xF1FA;
const FLI_BLACK = 13;
const CHUNKS_MAX = 0x7FFF;
const HEADER_BYTES = 128;
const FRAME_HEADER_BYTES = 16;
const CHUNK_HEADER_BYTES = 6;

function frame(chunk_count, chunk_type) {
    const record = Buffer.alloc(FRAME_HEADER_BYTES + chunk_count * CHUNK_HEADER_BYTES);
    record.writeUInt32LE(record.length, 0);
    record.writeUInt16LE(FRAME_MAGIC, 4);
    record.writeUInt16LE(chunk_count, 6);
    for (let i = 0; i < chunk_count; ++i) {
        const at = FRAME_HEADER_BYTES + i * CHUNK_HEADER_BYTES;
        record.writeUInt32LE(CHUNK_HEADER_BYTES, at);
        record.writeUInt16LE(chunk_type, at + 4);
    }
    return record;
}

// `slow_frame` is 1 or 2.
export function slow_flc(slow_frame = 2) {
    const frames = [frame(0, 0), frame(0, 0)];
    frames[slow_frame - 1] = frame(CHUNKS_MAX, FLI_BLACK);
    const header = Buffer.alloc(HEADER_BYTES);
    const size = HEADER_BYTES + frames.reduce((sum, f) => sum + f.length, 0);
    header.writeUInt32LE(size, 0);
    header.writeUInt16LE(FLC_MAGIC, 4);
    header.writeUInt16LE(frames.length, 6);
    header.writeUInt16LE(SIDE, 8);
    header.writeUInt16LE(SIDE, 10);
    header.writeUInt16LE(DEPTH, 12);
    header.writeUInt32LE(1, 16);  // a frame every millisecond
    return Buffer.concat([header, ...frames]);
}
