// FLI file records. All numbers in the file are little-endian; the records
// are laid out byte for byte as they stand in the file.
#pragma once
#include <cstdint>

constexpr uint16_t FLI_FILE_MAGIC = 0xAF11;
constexpr uint16_t FLI_FRAME_MAGIC = 0xF1FA;

constexpr int32_t FLI_WIDTH = 320;
constexpr int32_t FLI_HEIGHT = 200;
constexpr int32_t FLI_PIXEL_BYTES = FLI_WIDTH * FLI_HEIGHT;
constexpr int32_t FLI_COLOR_MAP_BYTES = 768;

enum : uint16_t {
    FLI_COLOR = 11,
    FLI_LC = 12,
    FLI_BLACK = 13,
    FLI_BRUN = 15,
    FLI_COPY = 16,
};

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

static_assert(sizeof(FliHeader) == 128);
static_assert(sizeof(FrameHeader) == 16);
static_assert(sizeof(ChunkHeader) == 6);
