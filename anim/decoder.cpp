#include "anim/decoder.h"

#include <algorithm>
#include <cstring>

#include "anim/detail/chunk_decoders.h"
#include "pcsvc/block_ops.h"
#include "pcsvc/video_timer.h"

// Damaged data is handled in two ways, chosen so that every well-formed frame
// decodes exactly as the format describes it:
// - writes that would land past the end of the pixel area or the colour map
//   are clipped: the part inside is written, the rest dropped, and the walk
//   goes on, since later packets may come back inside (the next line starts
//   320 bytes after the current one, wherever the packets left off);
// - a payload that ends in the middle of a packet stops that chunk, after
//   using whatever bytes of the packet are there;
// - a chunk whose header does not fit in the frame's data, or whose size is
//   below its own 6 header bytes, ends the frame.

namespace {

constexpr int32_t LINE_BYTES = FLI_WIDTH;
constexpr int32_t COLOR_ENTRIES = 256;
constexpr int32_t CHUNK_HEADER_BYTES = sizeof(ChunkHeader);

uint16_t read_u16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Forward-only view of a payload.
struct PayloadCursor {
    const uint8_t* next;
    int32_t left;

    bool has(int32_t n) const { return left >= n; }
    uint8_t byte() {
        --left;
        return *next++;
    }
    uint16_t u16() {
        uint16_t value = read_u16(next);
        next += 2;
        left -= 2;
        return value;
    }
    void skip(int32_t n) {
        next += n;
        left -= n;
    }
};

// Packets are short (at most 128 bytes), so runs and literals are moved in
// 8-byte words, the last word lined up with the end of the packet (it may
// overlap the one before, which writes the same bytes again); packets under 8
// bytes go byte by byte. For such lengths this beats the string instructions
// that a compiler puts in for memset and memcpy.
inline void fill_bytes(uint8_t* destination, uint8_t value, int32_t n) {
    if (n < 8) {
        for (int32_t i = 0; i < n; ++i) destination[i] = value;
        return;
    }
    const uint64_t word = value * 0x0101010101010101ull;
    for (int32_t i = 0; i < n - 8; i += 8) std::memcpy(destination + i, &word, 8);
    std::memcpy(destination + n - 8, &word, 8);
}

inline void copy_packet(uint8_t* destination, const uint8_t* source, int32_t n) {
    if (n < 8) {
        for (int32_t i = 0; i < n; ++i) destination[i] = source[i];
        return;
    }
    uint64_t word;
    for (int32_t i = 0; i < n - 8; i += 8) {
        std::memcpy(&word, source + i, 8);
        std::memcpy(destination + i, &word, 8);
    }
    std::memcpy(&word, source + n - 8, 8);
    std::memcpy(destination + n - 8, &word, 8);
}

// Run of `n` copies of `value` at byte `position` of the image; past the end
// of the image nothing is written.
inline void fill_clipped(uint8_t* pixels, int32_t pixel_bytes, int32_t position, uint8_t value, int32_t n) {
    if (position >= pixel_bytes) return;
    if (n > pixel_bytes - position) n = pixel_bytes - position;
    fill_bytes(pixels + position, value, n);
}

inline void copy_clipped(uint8_t* pixels, int32_t pixel_bytes, int32_t position, const uint8_t* source,
                         int32_t n) {
    if (position >= pixel_bytes) return;
    if (n > pixel_bytes - position) n = pixel_bytes - position;
    copy_packet(pixels + position, source, n);
}

// A literal of `n` payload bytes at `*position`. A payload that ends inside
// it gives what is there and false: the chunk ends.
inline bool put_literal(PayloadCursor& in, uint8_t* pixels, int32_t pixel_bytes, int32_t* position,
                        int32_t n) {
    if (!in.has(n)) {
        copy_clipped(pixels, pixel_bytes, *position, in.next, in.left);
        return false;
    }
    copy_clipped(pixels, pixel_bytes, *position, in.next, n);
    in.skip(n);
    *position += n;
    return true;
}

// A run of `n` copies of the next payload byte at `*position`.
inline bool put_run(PayloadCursor& in, uint8_t* pixels, int32_t pixel_bytes, int32_t* position, int32_t n) {
    if (!in.has(1)) return false;
    fill_clipped(pixels, pixel_bytes, *position, in.byte(), n);
    *position += n;
    return true;
}

// Calls sink(first_entry, triples, count) for each packet of an FLI_COLOR
// payload, with the count cut to the entries that exist (0 to 255) and to
// the triples that the payload holds. A packet that is cut ends the walk:
// the running entry number only grows, so nothing after it could fit.
template <typename Sink>
void walk_color_packets(const uint8_t* payload, int32_t payload_bytes, Sink sink) {
    PayloadCursor in{payload, payload_bytes};
    if (!in.has(2)) return;
    uint16_t packets = in.u16();
    int32_t entry = 0;
    for (uint16_t packet = 0; packet < packets; ++packet) {
        if (!in.has(2)) return;
        entry += in.byte();
        int32_t count = in.byte();
        if (count == 0) count = COLOR_ENTRIES;
        int32_t usable = count;
        if (usable > COLOR_ENTRIES - entry) usable = COLOR_ENTRIES - entry;
        if (usable > in.left / 3) usable = in.left / 3;
        if (usable > 0) sink(entry, in.next, usable);
        if (usable < count) return;
        in.skip(3 * count);
        entry += count;
    }
}

// FLI_COPY and FLI_BLACK cover the whole 64,000-byte image, but never more
// than the Screen's own pixel area.
int32_t whole_image_bytes(const Screen* screen) {
    return std::clamp(screen->pixel_count, 0, FLI_PIXEL_BYTES);
}

void copy_image(const uint8_t* source, uint8_t* pixels, int32_t n) {
    copy_words(source, pixels, static_cast<uint16_t>(n / 2));
    if (n % 2 != 0) copy_bytes(source + n - 1, pixels + n - 1, 1);
}

void clear_image(uint8_t* pixels, int32_t n) {
    clear_words(pixels, static_cast<uint16_t>(n / 2));
    if (n % 2 != 0) clear_bytes(pixels + n - 1, 1);
}

}  // namespace

void colors_to_dac(const uint8_t* payload, int32_t payload_bytes) {
    walk_color_packets(payload, payload_bytes,
                       [](int32_t first_entry, const uint8_t* triples, int32_t count) {
                           for (int32_t i = 0; i < count; ++i) {
                               // Every colour gets its own index write; the DAC's auto-increment
                               // is not relied on.
                               port_write(VGA_DAC_WRITE_INDEX, static_cast<uint8_t>(first_entry + i));
                               port_write(VGA_DAC_DATA, triples[3 * i]);
                               port_write(VGA_DAC_DATA, triples[3 * i + 1]);
                               port_write(VGA_DAC_DATA, triples[3 * i + 2]);
                           }
                       });
}

void colors_to_map(const uint8_t* payload, int32_t payload_bytes, uint8_t* color_map) {
    walk_color_packets(payload, payload_bytes,
                       [color_map](int32_t first_entry, const uint8_t* triples, int32_t count) {
                           copy_bytes(triples, color_map + 3 * first_entry, static_cast<uint16_t>(3 * count));
                       });
}

void unpack_delta(const uint8_t* payload, int32_t payload_bytes, uint8_t* pixels, int32_t pixel_bytes) {
    PayloadCursor in{payload, payload_bytes};
    if (!in.has(4)) return;
    int32_t line_start = in.u16() * LINE_BYTES;
    uint16_t line_count = in.u16();
    for (uint16_t line = 0; line < line_count; ++line, line_start += LINE_BYTES) {
        // Lines only go down: once one starts below the image, all do.
        if (line_start >= pixel_bytes || !in.has(1)) return;
        int32_t position = line_start;
        for (uint8_t packets = in.byte(); packets > 0; --packets) {
            if (!in.has(2)) return;
            position += in.byte();
            auto size = static_cast<int8_t>(in.byte());
            const bool whole = size >= 0 ? put_literal(in, pixels, pixel_bytes, &position, size)
                                         : put_run(in, pixels, pixel_bytes, &position, -size);
            if (!whole) return;
        }
    }
}

void unpack_brun(const uint8_t* payload, int32_t payload_bytes, uint8_t* pixels, int32_t pixel_bytes,
                 int32_t line_count) {
    PayloadCursor in{payload, payload_bytes};
    int32_t line_start = 0;
    for (int32_t line = 0; line < line_count; ++line, line_start += LINE_BYTES) {
        if (line_start >= pixel_bytes || !in.has(1)) return;
        int32_t position = line_start;
        for (uint8_t packets = in.byte(); packets > 0; --packets) {
            if (!in.has(1)) return;
            // BRUN's signs are the reverse of LC's; a run of 0 still
            // consumes its pixel byte.
            auto size = static_cast<int8_t>(in.byte());
            const bool whole = size >= 0 ? put_run(in, pixels, pixel_bytes, &position, size)
                                         : put_literal(in, pixels, pixel_bytes, &position, -size);
            if (!whole) return;
        }
    }
}

void decode_frame(Screen* screen, const FrameHeader* header, const uint8_t* data, int32_t data_bytes,
                  int16_t upload_colors) {
    if (upload_colors != 0) wait_retrace_start();
    // The count is signed: 0 and every value from 0x8000 up apply nothing.
    auto chunks = static_cast<int16_t>(header->chunks);
    int32_t position = 0;
    for (int16_t applied = 0; applied < chunks; ++applied) {
        if (data_bytes - position < CHUNK_HEADER_BYTES) return;
        const uint8_t* chunk = data + position;
        // Only the low 16 bits of a chunk's size count. A size below the
        // header's own 6 bytes would leave the walk standing on the same
        // chunk, so it ends the frame.
        int32_t chunk_bytes = read_u16(chunk);
        if (chunk_bytes < CHUNK_HEADER_BYTES) return;
        uint16_t type = read_u16(chunk + 4);
        // The decoders read as far as their packets go, which in a damaged
        // chunk may be past the chunk's own size: harmless while it stays
        // inside the frame's data, so that is their bound.
        const uint8_t* payload = chunk + CHUNK_HEADER_BYTES;
        int32_t payload_bytes = data_bytes - position - CHUNK_HEADER_BYTES;
        switch (type) {
            case FLI_COLOR:
                if (upload_colors != 0) colors_to_dac(payload, payload_bytes);
                colors_to_map(payload, payload_bytes, screen->color_map);
                break;
            case FLI_LC:
                unpack_delta(payload, payload_bytes, screen->pixels, screen->pixel_count);
                break;
            case FLI_BLACK:
                clear_image(screen->pixels, whole_image_bytes(screen));
                break;
            case FLI_BRUN:
                unpack_brun(payload, payload_bytes, screen->pixels, screen->pixel_count, screen->height);
                break;
            case FLI_COPY: {
                int32_t n = whole_image_bytes(screen);
                if (n > payload_bytes) n = payload_bytes;
                copy_image(payload, screen->pixels, n);
                break;
            }
            default:
                break;  // unknown chunk types are passed over
        }
        position += chunk_bytes;
    }
}
