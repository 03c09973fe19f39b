// SPDX-License-Identifier: MIT
// FLIC file records (FLI and its wider variant FLC). All numbers in the file
// are little-endian; the records are laid out byte for byte as they stand in
// the file. Every size and limit of the format stands here once.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint16_t FLI_FILE_MAGIC = 0xAF11;
constexpr uint16_t FLC_FILE_MAGIC = 0xAF12;
// The FLX variant of FLC from a Targa animator: the same records and chunks,
// made for deep-colour pictures; its depth 16 holds 16-bit (5, 6, 5) words.
constexpr uint16_t FLX_FILE_MAGIC = 0xAF44;
constexpr uint16_t FLI_FRAME_MAGIC = 0xF1FA;
// A record that may stand before the first frame (settings of the program
// that made the file); readers pass over it by its size.
constexpr uint16_t FLC_PREFIX_MAGIC = 0xF100;

// The classic FLI picture: 320 x 200, one byte a pixel, 6-bit colour levels.
constexpr int32_t FLI_WIDTH = 320;
constexpr int32_t FLI_HEIGHT = 200;
constexpr int32_t FLI_PIXEL_BYTES = FLI_WIDTH * FLI_HEIGHT;
constexpr int32_t FLI_COLOR_ENTRIES = 256;
constexpr int32_t FLI_COLOR_MAP_BYTES = 3 * FLI_COLOR_ENTRIES;
// Chunk data of one frame as the classic reader holds it: one block of at
// most 65,535 bytes. Chunk sizes count only in their low 16 bits there.
constexpr uint32_t FLI_FRAME_DATA_MAX = 0xFFFF;
constexpr uint32_t FLI_CHUNK_SIZE_MASK = 0xFFFF;
// Packets per line in LC and BRUN lines: one count byte.
constexpr int32_t FLI_LINE_PACKETS_MAX = 255;
// The depth that the writer puts in the header.
constexpr uint16_t FLI_DEPTH = 8;
// `flags` of a finished file (ring frame written, header rewritten).
constexpr uint16_t FLI_FLAGS_FINISHED = 3;

// FLC pictures may have any size up to this on either side; the general
// reader refuses larger ones.
constexpr int32_t FLC_SIDE_MAX = 4096;

enum : uint16_t {
    FLC_COLOR_256 = 4,  // colour packets of 8-bit levels
    FLC_DELTA = 7,      // word-oriented line delta
    FLI_COLOR = 11,     // colour packets of 6-bit levels (COLOR_64)
    FLI_LC = 12,        // byte-oriented line delta (DELTA_FLI)
    FLI_BLACK = 13,     // the whole picture to colour 0
    FLI_BRUN = 15,      // byte-run picture (BYTE_RUN)
    FLI_COPY = 16,      // the raw picture
    FLC_PSTAMP = 18,    // a thumbnail, of no use to a player
    // Chunks of deep-colour FLC files, whose pixels are 2 or 3 bytes: runs,
    // raw pictures and line deltas counted in whole pixels.
    FLC_DTA_BRUN = 25,
    FLC_DTA_COPY = 26,
    FLC_DTA_LC = 27,
};

// Deep-colour depths: little-endian RGB words (15 bits, and in FLC files
// depth 16 as well, as other players show them; 16 bits in FLI and FLX
// headers of depth 16), or blue, green and red bytes.
constexpr uint16_t FLC_DEPTH_15 = 15;
constexpr uint16_t FLC_DEPTH_16 = 16;
constexpr uint16_t FLC_DEPTH_24 = 24;

// DELTA_FLC line opcodes: the top two bits of a word tell what it is.
constexpr uint16_t FLC_OPCODE_MASK = 0xC000;
constexpr uint16_t FLC_OPCODE_PACKETS = 0x0000;     // packet count of a coded line
constexpr uint16_t FLC_OPCODE_LAST_PIXEL = 0x8000;  // low byte is the line's last pixel
constexpr uint16_t FLC_OPCODE_SKIP_LINES = 0xC000;  // the negated number of lines to skip

#pragma pack(push, 1)
struct FliHeader {
    uint32_t size;
    uint16_t magic;
    uint16_t frames;
    uint16_t width;
    uint16_t height;
    uint16_t depth;
    uint16_t flags;
    int16_t speed;
    uint8_t reserved[110];
};

// The FLC reading of the same 128 bytes: speed in milliseconds as 32 bits,
// the pixel aspect and the offsets of frames 1 and 2.
struct FlcHeader {
    uint32_t size;
    uint16_t magic;
    uint16_t frames;
    uint16_t width;
    uint16_t height;
    uint16_t depth;
    uint16_t flags;
    uint32_t speed_ms;
    uint16_t reserved1;
    uint32_t created;
    uint32_t creator;
    uint32_t updated;
    uint32_t updater;
    uint16_t aspect_dx;
    uint16_t aspect_dy;
    uint8_t reserved2[38];
    uint32_t frame1_offset;
    uint32_t frame2_offset;
    uint8_t reserved3[40];
};

struct FrameHeader {
    uint32_t size;
    uint16_t magic;
    uint16_t chunks;
    uint8_t reserved[8];
};

struct ChunkHeader {
    uint32_t size;
    uint16_t type;
};
#pragma pack(pop)

constexpr int32_t FLI_HEADER_BYTES = sizeof(FliHeader);
constexpr int32_t FRAME_HEADER_BYTES = sizeof(FrameHeader);
constexpr int32_t CHUNK_HEADER_BYTES = sizeof(ChunkHeader);

static_assert(FLI_HEADER_BYTES == 128);
static_assert(sizeof(FlcHeader) == FLI_HEADER_BYTES);
static_assert(FRAME_HEADER_BYTES == 16);
static_assert(CHUNK_HEADER_BYTES == 6);
static_assert(offsetof(FlcHeader, speed_ms) == 16);
static_assert(offsetof(FlcHeader, aspect_dx) == 38);
static_assert(offsetof(FlcHeader, frame1_offset) == 80);
