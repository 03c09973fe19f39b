// SPDX-License-Identifier: MIT
#include "tests/fli_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "anim/fli_format.h"
#include "pcsvc/byte_order.h"

namespace {

// Builds FLI animation bytes for tests from whole images, and reads sizes back out of such bytes.
// Data flows inward to outward: encoders turn pixels and colours into payloads, payloads become
// chunks, chunks become frame records, and the records follow a file header. The first image is
// stored whole and later ones as changes from the image before, so records must be played in
// order. Helpers work on plain byte vectors and share no state. Broken preconditions that are
// checked abort the process, while file reading and writing report failure by their return value.
constexpr int MAX_LINE_PACKETS = 255;

[[noreturn]] void fixture_fail(const char* what) {
    std::fprintf(stderr, "fli_fixture: %s\n", what);
    std::abort();
}

// Counts equal pixels from x up to cap or the line's end. The result is at least 1, so x must lie
// inside the line.
int run_length(const uint8_t* line, int x, int cap) {
    int n = 1;
    while (x + n < FIXTURE_WIDTH && n < cap && line[x + n] == line[x]) ++n;
    return n;
}

void put_line_packets(FixtureBytes& out, int packets, const FixtureBytes& body) {
    // The count is stored in one byte, so 256 packets would wrap to 0. The body is built
    // separately because its packet count must precede it.
    if (packets > MAX_LINE_PACKETS) fixture_fail("more than 255 packets in a line");
    out.push_back(static_cast<uint8_t>(packets));
    fixture_append(out, body);
}

// Literal packets end before two unchanged pixels in a row or before a run
// of four, so that short gaps are sent along rather than skipped.
int literal_end(const uint8_t* before, const uint8_t* after, int x, int cap) {
    // The first pixel is taken without a test, which guarantees that the caller's x moves forward.
    int end = x + 1;
    while (end < FIXTURE_WIDTH && end - x < cap) {
        // One unchanged pixel between two changed ones stays in the literal, since ending there
        // would cost another skip and count byte. An unchanged last pixel counts as a gap because
        // nothing after it needs sending.
        bool gap =
            before[end] == after[end] && (end + 1 >= FIXTURE_WIDTH || before[end + 1] == after[end + 1]);
        if (gap || run_length(after, end, 4) >= 4) break;
        ++end;
    }
    return end;
}

// Mixes a position into a byte for the noise field.
uint8_t noise(int x, int y, int salt) {
    // The casts make the arithmetic unsigned, so overflow wraps in a defined way and the same
    // position and salt give the same byte on each run.
    uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^
                 static_cast<uint32_t>(salt) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<uint8_t>(h);
}

}  // namespace

uint16_t fixture_u16_at(const FixtureBytes& bytes, size_t at) {
    if (at + 2 > bytes.size()) fixture_fail("u16 read past the end");
    return le_u16(bytes.data() + at);
}

uint32_t fixture_u32_at(const FixtureBytes& bytes, size_t at) {
    if (at + 4 > bytes.size()) fixture_fail("u32 read past the end");
    return le_u32(bytes.data() + at);
}

std::vector<size_t> fixture_record_ends(const FixtureBytes& file) {
    std::vector<size_t> ends;
    // Record sizes include their own header, so each size leads straight to the next record.
    // Leftover bytes too few for a header end the walk.
    for (size_t at = FLI_HEADER_BYTES; at + FRAME_HEADER_BYTES <= file.size();) {
        const uint32_t size = fixture_u32_at(file, at);
        // This also rejects a size of 0, which would leave the offset in place and loop forever.
        if (size < FRAME_HEADER_BYTES) fixture_fail("record shorter than its header");
        at += size;
        ends.push_back(at);
    }
    return ends;
}

// The two arguments must be different vectors, because insert may not take a range from the vector
// it is growing.
void fixture_append(FixtureBytes& out, const FixtureBytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

FixtureBytes fixture_file_header(uint16_t frames, int16_t speed, uint32_t size, uint16_t width,
                                 uint16_t height, uint16_t magic) {
    FixtureBytes out;
    le_append_u32(out, size);
    le_append_u16(out, magic);
    le_append_u16(out, frames);
    le_append_u16(out, width);
    le_append_u16(out, height);
    le_append_u16(out, 8);
    le_append_u16(out, 3);
    // The cast keeps the bit pattern, so a speed of -1 is written as 0xFFFF.
    le_append_u16(out, static_cast<uint16_t>(speed));
    out.resize(FLI_HEADER_BYTES, 0);
    return out;
}

FixtureBytes fixture_chunk(uint16_t type, const FixtureBytes& payload, bool pad_even) {
    size_t length = CHUNK_HEADER_BYTES + payload.size();
    bool pad = pad_even && length % 2 != 0;
    FixtureBytes out;
    // The stored size counts the padding byte too, so a reader that steps by size lands on the
    // next chunk. With the six header bytes written here, a 5-byte payload makes 11 bytes, stored
    // as 12.
    le_append_u32(out, static_cast<uint32_t>(length + (pad ? 1 : 0)));
    le_append_u16(out, type);
    fixture_append(out, payload);
    if (pad) out.push_back(0);
    return out;
}

FixtureBytes fixture_frame_header(uint32_t size, uint16_t chunks, uint16_t magic) {
    FixtureBytes out;
    le_append_u32(out, size);
    le_append_u16(out, magic);
    le_append_u16(out, chunks);
    out.resize(FRAME_HEADER_BYTES, 0);
    return out;
}

FixtureBytes fixture_frame(const std::vector<FixtureBytes>& chunks) {
    FixtureBytes body;
    for (const FixtureBytes& chunk : chunks) fixture_append(body, chunk);
    FixtureBytes out = fixture_frame_header(static_cast<uint32_t>(FRAME_HEADER_BYTES + body.size()),
                                            static_cast<uint16_t>(chunks.size()));
    fixture_append(out, body);
    return out;
}

FixtureBytes fixture_file(uint16_t frames, int16_t speed, const std::vector<FixtureBytes>& records) {
    FixtureBytes body;
    for (const FixtureBytes& record : records) fixture_append(body, record);
    FixtureBytes out =
        fixture_file_header(frames, speed, static_cast<uint32_t>(FLI_HEADER_BYTES + body.size()));
    fixture_append(out, body);
    return out;
}

FixtureBytes fixture_color_full(const std::vector<uint8_t>& colors) {
    // One packet, little-endian, then a skip of 0 and a count of 0. In this format a count of 0
    // means 256 entries, which a byte could not otherwise express.
    FixtureBytes out = {1, 0, 0, 0};
    out.insert(out.end(), colors.begin(), colors.begin() + FIXTURE_COLOR_BYTES);
    return out;
}

// Returns an empty payload when the palettes match, which delta_record takes as a sign to leave
// the chunk out.
FixtureBytes fixture_color_delta(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
    auto differs = [&](int entry) {
        for (int c = 0; c < 3; ++c) {
            if (before[3 * entry + c] != after[3 * entry + c]) return true;
        }
        return false;
    };
    FixtureBytes packets;
    int packet_count = 0;
    int running = 0;
    for (int entry = 0; entry < 256;) {
        if (!differs(entry)) {
            ++entry;
            continue;
        }
        // The count stops at 255 because 256 would be stored as 0. If all 256 entries differ, the
        // result is a packet of 255 followed by one with skip 0 and count 1.
        int count = 1;
        while (entry + count < 256 && count < 255 && differs(entry + count)) ++count;
        // The skip is measured from the end of the previous packet, not from entry 0. Changes at
        // entries 5 to 7 and at 10 give skips of 5 and 2.
        packets.push_back(static_cast<uint8_t>(entry - running));
        packets.push_back(static_cast<uint8_t>(count));
        packets.insert(packets.end(), after.begin() + 3 * entry, after.begin() + 3 * (entry + count));
        ++packet_count;
        entry += count;
        running = entry;
    }
    if (packet_count == 0) return {};
    FixtureBytes out;
    le_append_u16(out, static_cast<uint16_t>(packet_count));
    fixture_append(out, packets);
    return out;
}

FixtureBytes fixture_brun(const std::vector<uint8_t>& pixels) {
    FixtureBytes out;
    for (int y = 0; y < FIXTURE_HEIGHT; ++y) {
        const uint8_t* line = pixels.data() + y * FIXTURE_WIDTH;
        FixtureBytes body;
        int packets = 0;
        for (int x = 0; x < FIXTURE_WIDTH; ++packets) {
            // Runs have a positive count here, so 127 is the most a signed byte holds. Literals
            // are negative and may reach 128. The LC encoder uses the opposite signs.
            int run = run_length(line, x, 127);
            if (run >= 3) {
                body.push_back(static_cast<uint8_t>(run));
                body.push_back(line[x]);
                x += run;
                continue;
            }
            // A literal stops before a run of three. For A A B B B the line becomes -2 A A, then 3
            // B.
            int end = x + 1;
            while (end < FIXTURE_WIDTH && end - x < 128 && run_length(line, end, 3) < 3) ++end;
            body.push_back(static_cast<uint8_t>(-(end - x)));
            body.insert(body.end(), line + x, line + end);
            x = end;
        }
        put_line_packets(out, packets, body);
    }
    return out;
}

FixtureBytes fixture_lc(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
    auto line_changed = [&](int y) {
        for (int x = 0; x < FIXTURE_WIDTH; ++x) {
            if (before[y * FIXTURE_WIDTH + x] != after[y * FIXTURE_WIDTH + x]) return true;
        }
        return false;
    };
    int first = 0;
    while (first < FIXTURE_HEIGHT && !line_changed(first)) ++first;
    // Identical images yield no payload. Past this point some line has changed, so the backward
    // search for the last one must stop.
    if (first == FIXTURE_HEIGHT) return {};
    int last = FIXTURE_HEIGHT - 1;
    while (!line_changed(last)) --last;

    FixtureBytes out;
    le_append_u16(out, static_cast<uint16_t>(first));
    le_append_u16(out, static_cast<uint16_t>(last - first + 1));
    for (int y = first; y <= last; ++y) {
        const uint8_t* old_line = before.data() + y * FIXTURE_WIDTH;
        const uint8_t* new_line = after.data() + y * FIXTURE_WIDTH;
        FixtureBytes body;
        int packets = 0;
        int position = 0;
        for (int x = 0;; ++packets) {
            while (x < FIXTURE_WIDTH && old_line[x] == new_line[x]) ++x;
            // Unchanged pixels at the end of a line get no packet, and an unchanged line between
            // changed ones is written as a packet count of 0.
            if (x == FIXTURE_WIDTH) break;
            int skip = x - position;
            // A skip over 255 is split into packets that skip 255 and draw nothing. A skip of 300
            // becomes 255 with count 0, then 45 on the real packet; each filler adds to the packet
            // count.
            for (; skip > 255; skip -= 255, ++packets) body.insert(body.end(), {255, 0});
            body.push_back(static_cast<uint8_t>(skip));
            // The run looks at the new line alone, so it may cover unchanged pixels, which are
            // rewritten with the value they already have.
            int run = run_length(new_line, x, 128);
            if (run >= 3) {
                body.push_back(static_cast<uint8_t>(-run));
                body.push_back(new_line[x]);
                x += run;
            } else {
                int end = literal_end(old_line, new_line, x, 127);
                body.push_back(static_cast<uint8_t>(end - x));
                body.insert(body.end(), new_line + x, new_line + end);
                x = end;
            }
            position = x;
        }
        put_line_packets(out, packets, body);
    }
    return out;
}

FixtureBytes fixture_copy(const std::vector<uint8_t>& pixels) {
    return FixtureBytes(pixels.begin(), pixels.begin() + FIXTURE_PIXELS);
}

namespace {

// The frame that takes the Screen from `before` to `after`.
FixtureBytes delta_record(const FixtureImage& before, const FixtureImage& after, FixturePixelChunk kind) {
    std::vector<FixtureBytes> chunks;
    FixtureBytes colors = fixture_color_delta(before.colors, after.colors);
    if (!colors.empty()) chunks.push_back(fixture_chunk(FLI_COLOR, colors, true));
    switch (kind) {
        case FixturePixelChunk::LC: {
            FixtureBytes lc = fixture_lc(before.pixels, after.pixels);
            if (!lc.empty()) chunks.push_back(fixture_chunk(FLI_LC, lc, true));
            break;
        }
        case FixturePixelChunk::COPY:
            chunks.push_back(fixture_chunk(FLI_COPY, fixture_copy(after.pixels)));
            break;
        case FixturePixelChunk::BRUN:
            chunks.push_back(fixture_chunk(FLI_BRUN, fixture_brun(after.pixels), true));
            break;
    }
    // With LC and two equal images the chunk list is empty, yet a frame is still written, so each
    // step keeps its own record.
    return fixture_frame(chunks);
}

}  // namespace

FixtureBytes fixture_animation(const std::vector<FixtureImage>& images, int16_t speed,
                               FixturePixelChunk later, bool with_ring) {
    if (images.empty()) fixture_fail("an animation needs at least one image");
    std::vector<FixtureBytes> records;
    records.push_back(fixture_frame({fixture_chunk(FLI_COLOR, fixture_color_full(images[0].colors)),
                                     fixture_chunk(FLI_BRUN, fixture_brun(images[0].pixels), true)}));
    for (size_t i = 1; i < images.size(); ++i)
        records.push_back(delta_record(images[i - 1], images[i], later));
    // The ring record leads from the last image back to the first. It is left out of the header's
    // frame count, so three images give four records but a count of 3.
    if (with_ring) records.push_back(delta_record(images.back(), images.front(), later));
    return fixture_file(static_cast<uint16_t>(images.size()), speed, records);
}

// The same index gives the same image. It must not be negative, since the remainders below would
// then produce negative offsets.
FixtureImage fixture_test_image(int index) {
    FixtureImage image;
    for (int entry = 0; entry < 256; ++entry) {
        image.colors[3 * entry] = static_cast<uint8_t>(entry % 64);
        image.colors[3 * entry + 1] = static_cast<uint8_t>((entry * 7 + 5) % 64);
        image.colors[3 * entry + 2] = static_cast<uint8_t>(63 - entry % 64);
    }
    // A few entries change from frame to frame, in two separate runs.
    for (int k = 0; k < 3; ++k) {
        // For index 1 this touches entries 5 to 7 and 133 to 135, and entry 5 goes from red 5 to
        // 16. The remainder wraps entries past 255 to the start.
        int entry = (index * 5 + k) % 256;
        image.colors[3 * entry] = static_cast<uint8_t>((image.colors[3 * entry] + index * 11) % 64);
        int far_entry = (index * 5 + 128 + k) % 256;
        image.colors[3 * far_entry + 2] = static_cast<uint8_t>((index * 13 + k) % 64);
    }
    uint8_t* p = image.pixels.data();
    for (int y = 0; y < FIXTURE_HEIGHT; ++y) {
        for (int x = 0; x < FIXTURE_WIDTH; ++x) {
            // Three regions exercise different encoder paths. In the noise, two images differ on
            // at most two lines in seven, and the bottom region ignores index, so it changes only
            // where the square below moves.
            uint8_t value;
            if (y < 40) {
                value = static_cast<uint8_t>(y / 8 + index);  // flat bands that change colour
            } else if (y < 100) {
                // Noise that changes on every seventh line, shifted by frame.
                value = noise(x, y, (y + index) % 7 == 0 ? index : 0);
            } else {
                value = static_cast<uint8_t>(x / 2 + y);  // pairs: neither runs nor long literals
            }
            p[y * FIXTURE_WIDTH + x] = value;
        }
    }
    // The square is drawn without clipping, so these ranges keep it inside: left is 10 to 279 and
    // top 110 to 169, reaching column 308 and row 198. Index 8 gives left 36 and top 138.
    int left = 10 + (index * 37) % 270;
    int top = 110 + (index * 11) % 60;
    for (int y = top; y < top + 30; ++y) {
        for (int x = left; x < left + 30; ++x)
            p[y * FIXTURE_WIDTH + x] = static_cast<uint8_t>(200 + index % 50);
    }
    return image;
}

bool fixture_write_file(const std::string& path, const FixtureBytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Flushing before the test brings out errors from buffered writes. A failed open also ends
    // here as false, because the stream stays in its failed state.
    return static_cast<bool>(out.flush());
}

bool fixture_read_file(const std::string& path, FixtureBytes* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // Stream buffer iterators copy raw bytes without skipping whitespace. The old contents are
    // replaced, but a failed open returns earlier and leaves them alone.
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::vector<std::string> fixture_flic_names(const std::string& folder) {
    std::vector<std::string> names;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder)) {
        const std::string extension = entry.path().extension().string();
        // The match is case-sensitive, and names are returned without the folder.
        if (extension == ".fli" || extension == ".flc") names.push_back(entry.path().filename().string());
    }
    // Directory iteration order is unspecified, so sorting makes the list repeatable.
    std::sort(names.begin(), names.end());
    return names;
}
