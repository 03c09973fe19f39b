// SPDX-License-Identifier: MIT
// Writes the seed corpora of the fuzz targets with our own writers:
// make_seeds CORPUS_DIR fills CORPUS_DIR/<target>/ with small files.
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "anim/reader.h"
#include "animwrite/create.h"
#include "animwrite/flc_create.h"
#include "pcsvc/block_ops.h"
#include "pcsvc/byte_order.h"
#include "tools/media/gif_io.h"
#include "tools/media/png_io.h"
#include "voc/voc_format.h"
#include "voc/voc_write.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

bool save(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

Bytes load(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Frame `k` of a small test sequence: flat bands (runs), a patch of noise
// (literals), a square that moves with k, and a few colours that change with k.
void draw_frame(Screen* screen, int k) {
    for (int y = 0; y < FLI_HEIGHT; ++y) {
        for (int x = 0; x < FLI_WIDTH; ++x) {
            uint8_t value = static_cast<uint8_t>(y / 25);
            if (y >= 4 && y < 8 && x >= 100 && x < 132)
                value = static_cast<uint8_t>((x * 37 + y * 11 + k) % 251);
            if (x >= 10 + 15 * k && x < 30 + 15 * k && y >= 30 + 5 * k && y < 50 + 5 * k) value = 200;
            screen->pixels[y * FLI_WIDTH + x] = value;
        }
    }
    for (int i = 0; i < 256; ++i) {
        screen->color_map[3 * i] = static_cast<uint8_t>(i % 64);
        screen->color_map[3 * i + 1] = static_cast<uint8_t>((i * 3) % 64);
        screen->color_map[3 * i + 2] = static_cast<uint8_t>((i * 7) % 64);
    }
    for (int i = 0; i < 3; ++i) screen->color_map[3 * (200 + i)] = static_cast<uint8_t>((k * 9 + i) % 64);
}

// An animation of `frames` frames and its ring frame, each frame after the
// first of `kind` (FLI_LC stores changes, FLI_BRUN whole images).
bool write_animation(const fs::path& path, int frames, uint16_t kind, int16_t speed) {
    Screen* screens[2] = {screen_alloc_full(), screen_alloc_full()};
    Screen* spare = screen_alloc_full();
    bool ok = screens[0] != nullptr && screens[1] != nullptr && spare != nullptr;
    FliHeader header;
    const int16_t handle = ok ? anim_create(path.c_str(), &header, speed) : ERR_CREATE;
    ok = ok && handle >= 0;
    for (int k = 0; ok && k < frames; ++k) {
        Screen* screen = screens[k % 2];
        Screen* previous = k == 0 ? nullptr : screens[(k + 1) % 2];
        draw_frame(screen, k);
        ok = anim_write_frame(static_cast<FileHandle>(handle), &header, screen, previous,
                              k == 0 ? FLI_BRUN : kind, 1) == ERR_OK;
    }
    ok = ok &&
         anim_finish(static_cast<FileHandle>(handle), &header, screens[(frames + 1) % 2], spare) == ERR_OK;
    if (handle >= 0) file_close(static_cast<FileHandle>(handle));
    screen_free(screens[0]);
    screen_free(screens[1]);
    screen_free(spare);
    return ok;
}

// The frame records of an FLI file, header included.
std::vector<Bytes> frame_records(const Bytes& file) {
    std::vector<Bytes> records;
    size_t at = sizeof(FliHeader);
    while (at + sizeof(FrameHeader) <= file.size()) {
        const uint32_t size = le_u32(&file[at]);
        if (size < sizeof(FrameHeader) || size > file.size() - at) break;
        records.emplace_back(file.begin() + static_cast<long>(at),
                             file.begin() + static_cast<long>(at + size));
        at += size;
    }
    return records;
}

// A chunk with its 6-byte header, padded to an even length.
void append_chunk(Bytes& frame, uint16_t type, Bytes payload) {
    if (payload.size() % 2 != 0) payload.push_back(0);
    const auto size = static_cast<uint32_t>(sizeof(ChunkHeader) + payload.size());
    uint8_t head[CHUNK_HEADER_BYTES];
    le_store_u32(head, size);
    le_store_u16(head + 4, type);
    frame.insert(frame.end(), head, head + CHUNK_HEADER_BYTES);
    frame.insert(frame.end(), payload.begin(), payload.end());
}

bool fli_seeds(const fs::path& corpus) {
    const fs::path files = corpus / "fuzz_fli_file";
    const fs::path frames = corpus / "fuzz_decode_frame";
    fs::create_directories(files);
    fs::create_directories(frames);
    struct Animation {
        const char* name;
        int frames;
        uint16_t kind;
        int16_t speed;
    };
    const Animation animations[] = {
        {"changes.fli", 4, FLI_LC, 5},
        {"whole_frames.fli", 3, FLI_BRUN, 2},
        {"single.fli", 1, FLI_LC, 0},
    };
    const fs::path surveyed = corpus / "fuzz_fli_info";
    fs::create_directories(surveyed);
    int record_number = 0;
    for (const Animation& animation : animations) {
        const fs::path path = files / animation.name;
        if (!write_animation(path, animation.frames, animation.kind, animation.speed)) return false;
        fs::copy_file(path, surveyed / animation.name, fs::copy_options::overwrite_existing);
        // Each record's chunks as an anim_decode_frame input: a full-size Screen
        // (setup bytes 0, 0), the record's chunk count, colour upload on.
        for (const Bytes& record : frame_records(load(path))) {
            Bytes seed = {0, 0, record[6], record[7], 1};
            seed.insert(seed.end(), record.begin() + sizeof(FrameHeader), record.end());
            if (!save(frames / ("record" + std::to_string(record_number++)), seed)) return false;
        }
    }
    // The writer never makes FLI_BLACK or a short FLI_COPY: one frame with
    // both, and one with every other chunk type on a 40 x 30 Screen.
    Bytes black_and_copy = {0, 0, 2, 0, 0};
    append_chunk(black_and_copy, FLI_BLACK, {});
    append_chunk(black_and_copy, FLI_COPY, {1, 2, 3, 4, 5, 6, 7, 8});
    Bytes small_screen = {40, 30, 3, 0, 1};
    append_chunk(small_screen, FLI_COLOR, {1, 0, 4, 2, 1, 2, 3, 4, 5, 6});
    append_chunk(small_screen, FLI_LC, {2, 0, 1, 0, 1, 3, 2, 9, 9, 5, 0xFE, 7});
    append_chunk(small_screen, FLI_BRUN, {2, 3, 7, 0xFE, 1, 2, 1, 40, 4});
    return save(frames / "black_and_copy", black_and_copy) && save(frames / "small_screen", small_screen);
}

Bytes ramp(size_t n, int step) {
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(128 + ((static_cast<int>(i) * step) % 96) - 48);
    return bytes;
}

// A file of `depth` behind an FLX header: one frame for each of `chunks`,
// 40 ms a frame.
Bytes flx_file(int32_t width, int32_t height, uint16_t depth, const std::vector<Bytes>& chunks) {
    Bytes file(FLI_HEADER_BYTES, 0);
    for (const Bytes& chunk : chunks) {
        Bytes record(FRAME_HEADER_BYTES, 0);
        record.insert(record.end(), chunk.begin(), chunk.end());
        le_store_u32(record.data(), static_cast<uint32_t>(record.size()));
        le_store_u16(record.data() + 4, FLI_FRAME_MAGIC);
        le_store_u16(record.data() + 6, 1);
        file.insert(file.end(), record.begin(), record.end());
    }
    le_store_u32(file.data(), static_cast<uint32_t>(file.size()));
    le_store_u16(file.data() + offsetof(FlcHeader, magic), FLX_FILE_MAGIC);
    le_store_u16(file.data() + offsetof(FlcHeader, frames), static_cast<uint16_t>(chunks.size()));
    le_store_u16(file.data() + offsetof(FlcHeader, width), static_cast<uint16_t>(width));
    le_store_u16(file.data() + offsetof(FlcHeader, height), static_cast<uint16_t>(height));
    le_store_u16(file.data() + offsetof(FlcHeader, depth), depth);
    le_store_u32(file.data() + offsetof(FlcHeader, speed_ms), 40);
    return file;
}

// FLX files: the odd FLC seed under an FLX header, and deep-colour ones of
// 16-bit and 24-bit pixels whose frames hold the chunks only such files
// have: a pixel run picture, a pixel line delta and a raw picture.
bool flx_seeds(const fs::path& dir) {
    Bytes odd = load(dir / "odd.flc");
    if (odd.size() < FLI_HEADER_BYTES) return false;
    le_store_u16(odd.data() + offsetof(FlcHeader, magic), FLX_FILE_MAGIC);
    if (!save(dir / "odd.flx", odd)) return false;
    constexpr int32_t width = 5;
    constexpr int32_t height = 3;
    for (const uint16_t depth : {FLC_DEPTH_16, FLC_DEPTH_24}) {
        const int32_t pixel = depth == FLC_DEPTH_24 ? 3 : 2;
        Bytes runs;
        Bytes run_lines;
        for (int32_t y = 0; y < height; ++y) {
            run_lines.push_back(0);  // the count byte, which these lines do not go by
            run_lines.push_back(2);  // two copies of one pixel
            for (int32_t c = 0; c < pixel; ++c) run_lines.push_back(static_cast<uint8_t>(0x30 + y + c));
            run_lines.push_back(0xFD);  // three pixels as they are
            const Bytes literal = ramp(static_cast<size_t>(3 * pixel), 7 + y);
            run_lines.insert(run_lines.end(), literal.begin(), literal.end());
        }
        append_chunk(runs, FLC_DTA_BRUN, run_lines);
        // Line 1 skipped, then line 2: one packet of two pixels from column 1.
        Bytes delta;
        Bytes delta_lines = {1, 0, 0xFF, 0xFF, 1, 0, 1, 2};
        const Bytes changed = ramp(static_cast<size_t>(2 * pixel), 11);
        delta_lines.insert(delta_lines.end(), changed.begin(), changed.end());
        append_chunk(delta, FLC_DTA_LC, delta_lines);
        // Lines in the room of an even number of pixels.
        Bytes copy;
        append_chunk(copy, FLC_DTA_COPY, ramp(static_cast<size_t>((width + 1) * height * pixel), 5));
        const std::string name = "deep" + std::to_string(depth) + ".flx";
        if (!save(dir / name, flx_file(width, height, depth, {runs, delta, copy, runs}))) return false;
    }
    return true;
}

// FLC files from our writer: an odd width (word packets over the line's
// end), a wide one (byte runs of more than 255 packets) and an even one
// (byte deltas), each with changing colours.
bool flc_seeds(const fs::path& corpus) {
    const fs::path dir = corpus / "fuzz_flic_file";
    fs::create_directories(dir);
    struct Size {
        const char* name;
        int32_t width;
        int32_t height;
    } sizes[] = {{"odd.flc", 21, 9}, {"wide.flc", 700, 3}, {"even.flc", 48, 20}};
    for (const Size& size : sizes) {
        FlcWriter writer;
        const std::string path = (dir / size.name).string();
        if (flc_create(path.c_str(), size.width, size.height, 40, &writer) != ERR_OK) return false;
        Bytes pixels(static_cast<size_t>(size.width * size.height));
        Bytes map(FLI_COLOR_MAP_BYTES);
        bool ok = true;
        for (int k = 0; k < 4 && ok; ++k) {
            for (size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = static_cast<uint8_t>((i * 7 + k * (i % 5)) / 3);
            for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<uint8_t>(i + 16 * k * (i % 9 == 0));
            ok = flc_write_next(&writer, pixels.data(), map.data()) == ERR_OK;
        }
        ok = ok && flc_finish(&writer) == ERR_OK;
        flc_release(&writer);
        if (!ok) return false;
    }
    return flx_seeds(dir);
}

bool voc_seeds(const fs::path& corpus) {
    const fs::path dir = corpus / "fuzz_voc_stream";
    fs::create_directories(dir);
    const Bytes data = ramp(48, 5);
    const uint8_t tc = voc_time_constant_for(11025);
    std::vector<std::pair<std::string, Bytes>> files;
    // Type 1 blocks with each of their codecs, continued in a type 2 block.
    for (uint8_t codec = VOC_CODEC_PCM8; codec <= VOC_CODEC_ADPCM2; ++codec) {
        Bytes file = voc_file_header();
        voc_put_sound(file, tc, codec, data);
        voc_put_continue(file, ramp(17, 3));
        voc_put_end(file);
        files.emplace_back("sound_codec" + std::to_string(codec), file);
    }
    // Type 9 blocks with the codecs only they carry, mono and stereo.
    for (uint16_t codec :
         {VOC_CODEC_PCM8, VOC_CODEC_PCM16, VOC_CODEC_ALAW, VOC_CODEC_MULAW, VOC_CODEC_ADPCM16_4}) {
        for (uint8_t channels = 1; channels <= 2; ++channels) {
            const uint8_t bits = codec == VOC_CODEC_PCM16 ? 16 : codec == VOC_CODEC_ADPCM16_4 ? 4 : 8;
            Bytes file = voc_file_header(0x0114);
            voc_put_sound_ext(file, 22050, bits, channels, codec, data);
            voc_put_end(file);
            files.emplace_back("sound_ext_codec" + std::to_string(codec) + "_ch" + std::to_string(channels),
                               file);
        }
    }
    // Stereo through type 8, silence, markers, text, nested repeats.
    Bytes mixed = voc_file_header();
    voc_put_text(mixed, "seed");
    voc_put_extended(mixed, voc_time_constant16_for(11025, 2), VOC_CODEC_PCM8, true);
    voc_put_sound(mixed, tc, VOC_CODEC_PCM8, data);
    voc_put_marker(mixed, 7);
    voc_put_repeat(mixed, 2);
    voc_put_silence(mixed, 100, tc);
    voc_put_repeat(mixed, 1);
    voc_put_sound(mixed, tc, VOC_CODEC_ADPCM4, ramp(9, 7));
    voc_put_repeat_end(mixed);
    voc_put_repeat_end(mixed);
    voc_put_marker(mixed, 8);
    voc_put_end(mixed);
    files.emplace_back("mixed", mixed);
    Bytes endless = voc_file_header();
    voc_put_repeat(endless, VOC_REPEAT_ENDLESS);
    voc_put_sound(endless, tc, VOC_CODEC_PCM8, ramp(20, 9));
    voc_put_repeat_end(endless);
    files.emplace_back("endless", endless);

    // The first byte of each input is the target's setup byte: a few windows
    // and sample rooms, endless repeats once, a source that fails.
    const uint8_t setups[] = {0x00, 0x0B, 0x25, 0x43};
    int n = 0;
    for (const auto& [name, file] : files) {
        Bytes seed = {setups[n++ % 4]};
        seed.insert(seed.end(), file.begin(), file.end());
        if (!save(dir / name, seed)) return false;
    }
    return true;
}

ColorMap test_palette() {
    ColorMap palette{};
    for (int i = 0; i < 768; ++i) palette[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7);
    return palette;
}

bool png_seed(const fs::path& path, PngKind kind) {
    constexpr int32_t width = 12;
    constexpr int32_t height = 7;
    const ColorMap palette = test_palette();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = true;
    {
        PngRowWriter writer(file, width, height, kind, &palette);
        const int32_t row_bytes = kind == PngKind::INDEXED ? width : 3 * width;
        std::vector<uint8_t> row(static_cast<size_t>(row_bytes));
        for (int32_t y = 0; y < height && ok; ++y) {
            for (int32_t x = 0; x < row_bytes; ++x)
                row[static_cast<size_t>(x)] = static_cast<uint8_t>(x * 13 + y * 29);
            ok = writer.write_row(row.data());
        }
        ok = ok && writer.finish();
    }
    return std::fclose(file) == 0 && ok;
}

bool image_seeds(const fs::path& corpus) {
    const fs::path dir = corpus / "fuzz_image_input";
    fs::create_directories(dir);
    if (!png_seed(dir / "indexed.png", PngKind::INDEXED) || !png_seed(dir / "rgb.png", PngKind::RGB))
        return false;

    constexpr int32_t width = 16;
    constexpr int32_t height = 10;
    GifAnimationWriter writer((dir / "three_frames.gif").string(), width, height);
    ColorMap palette = test_palette();
    std::vector<uint8_t> pixels(width * height);
    bool ok = true;
    for (int k = 0; k < 3 && ok; ++k) {
        for (int32_t i = 0; i < width * height; ++i)
            pixels[static_cast<size_t>(i)] = static_cast<uint8_t>(i % 5 + (i / width > 3 + k ? 9 : 0));
        // The last frame changes the palette, so it is stored whole.
        if (k == 2) palette[3] = 255;
        ok = writer.add_frame(pixels.data(), palette, static_cast<uint16_t>(10 + k));
    }
    return writer.finish() && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds CORPUS_DIR\n");
        return 2;
    }
    const fs::path corpus = argv[1];
    if (!voc_seeds(corpus) || !image_seeds(corpus) || !fli_seeds(corpus) || !flc_seeds(corpus)) {
        std::fprintf(stderr, "make_seeds: could not write the seeds under %s\n", argv[1]);
        return 1;
    }
    return 0;
}
