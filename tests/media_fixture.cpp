// SPDX-License-Identifier: MIT
#include "tests/media_fixture.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "anim/reader.h"

// Builds PNG and GIF files through libpng and giflib, and turns files made elsewhere back into
// plain byte vectors that tests can compare. The two small PNG helpers cut a flat buffer into rows
// and hand them to the general writer, while the GIF writer encodes a list of image specs. The FLI
// readers record a test failure when a read goes wrong and return what they have. An ASSERT in a
// writer ends only that writer, so the calling test runs on.
void write_png_file(const std::string& path, int width, int height, int color_type, int bit_depth,
                    const std::vector<Bytes>& rows, const Bytes& palette, const Bytes& transparency,
                    bool interlaced) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here with a nonzero value. This has to come before
    // the calls below, which have no other way to report failure.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        FAIL() << "libpng could not write " << path;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bit_depth,
                 color_type, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> entries;
    // An incomplete triple at the end is dropped: 7 bytes give entries at 0 and 3, and i = 6 stops
    // because 8 < 7 is false.
    for (size_t i = 0; i + 2 < palette.size(); i += 3)
        entries.push_back({palette[i], palette[i + 1], palette[i + 2]});
    if (!entries.empty()) png_set_PLTE(png, info, entries.data(), static_cast<int>(entries.size()));
    if (!transparency.empty() && color_type == PNG_COLOR_TYPE_PALETTE) {
        // One alpha byte per palette entry, from entry 0. The list may be shorter than the
        // palette, and entries beyond it are opaque.
        png_set_tRNS(png, info, transparency.data(), static_cast<int>(transparency.size()), nullptr);
    } else if (!transparency.empty()) {
        // Gray: one 16-bit sample value, big-endian, that is transparent.
        png_color_16 key{};
        // The bytes 0x12, 0x34 give 0x1234. `transparency` must hold at least two bytes here.
        key.gray = static_cast<png_uint_16>((transparency[0] << 8) | transparency[1]);
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    std::vector<png_bytep> pointers;
    // libpng wants non-const row pointers, one for each of the `height` rows. They point into
    // `rows`, and png_write_image makes the seven Adam7 passes over them itself when the image is
    // interlaced.
    for (const Bytes& row : rows) pointers.push_back(const_cast<png_bytep>(row.data()));
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

void write_indexed_png(const std::string& path, int width, int height, const Bytes& indices,
                       const Bytes& palette) {
    std::vector<Bytes> rows;
    // Row y is the half-open range from y * width to (y + 1) * width, so `indices` must hold at
    // least width * height bytes.
    for (int y = 0; y < height; ++y)
        rows.emplace_back(indices.begin() + y * width, indices.begin() + (y + 1) * width);
    write_png_file(path, width, height, PNG_COLOR_TYPE_PALETTE, 8, rows, palette);
}

void write_rgb_png(const std::string& path, int width, int height, const Bytes& rgb) {
    std::vector<Bytes> rows;
    // With width 4, row 1 takes bytes 12 to 23.
    for (int y = 0; y < height; ++y)
        rows.emplace_back(rgb.begin() + y * width * 3, rgb.begin() + (y + 1) * width * 3);
    write_png_file(path, width, height, PNG_COLOR_TYPE_RGB, 8, rows);
}

namespace {

ColorMapObject* gif_table(const Bytes& triples) {
    std::vector<GifColorType> colors;
    for (size_t i = 0; i + 2 < triples.size(); i += 3)
        colors.push_back({triples[i], triples[i + 1], triples[i + 2]});
    // A GIF colour table has a power of two entries, at least 2. Five colours therefore grow to 8,
    // the last three black; indices of the given colours do not move.
    int size = 2;
    while (size < static_cast<int>(colors.size())) size *= 2;
    colors.resize(static_cast<size_t>(size), GifColorType{0, 0, 0});
    return GifMakeMapObject(size, colors.data());
}

}  // namespace

GifImageSpec gif_image(int left, int top, int width, int height, Bytes pixels, int disposal, int transparent,
                       Bytes local_table) {
    GifImageSpec image;
    image.left = left, image.top = top, image.width = width, image.height = height;
    image.pixels = std::move(pixels);
    image.disposal = disposal;
    image.transparent = transparent;
    image.local_table = std::move(local_table);
    // Five hundredths of a second, where a bare GifImageSpec has 0. `interlaced` stays false
    // unless the caller sets it afterwards.
    image.delay_cs = 5;
    return image;
}

void write_gif_file(const std::string& path, int width, int height, const Bytes& global_table,
                    int background_index, const std::vector<GifImageSpec>& images) {
    int code = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &code);
    ASSERT_NE(gif, nullptr) << path;
    // Selects GIF89a, which the graphics control extension needs. It must precede the screen
    // descriptor, because giflib writes the version along with that.
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = global_table.empty() ? nullptr : gif_table(global_table);
    ASSERT_NE(EGifPutScreenDesc(gif, width, height, 8, background_index, global), GIF_ERROR);
    // giflib keeps its own copy of the table, so ours is freed at once.
    if (global != nullptr) GifFreeMapObject(global);
    for (const GifImageSpec& image : images) {
        // A `transparent` of -1 is giflib's value for no transparent colour. The extension applies
        // to the image that follows it, hence its place before the image descriptor.
        GraphicsControlBlock control{image.disposal, false, image.delay_cs, image.transparent};
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        ASSERT_NE(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension),
                  GIF_ERROR);
        ColorMapObject* local = image.local_table.empty() ? nullptr : gif_table(image.local_table);
        ASSERT_NE(
            EGifPutImageDesc(gif, image.left, image.top, image.width, image.height, image.interlaced, local),
            GIF_ERROR);
        if (local != nullptr) GifFreeMapObject(local);
        std::vector<int> order;
        if (image.interlaced) {
            // Interlaced rows are stored in four passes. For height 10 the order is 0, 8, then 4,
            // then 2, 6, then 1, 3, 5, 7, 9.
            for (int start : {0, 4, 2, 1}) {
                for (int y = start; y < image.height; y += start == 0 || start == 4 ? 8
                                                           : start == 2             ? 4
                                                                                    : 2) {
                    order.push_back(y);
                }
            }
        } else {
            for (int y = 0; y < image.height; ++y) order.push_back(y);
        }
        for (int y : order) {
            // `pixels` is top row first even for interlaced images; only the order of writing
            // changes. The copy gives giflib the non-const line it asks for.
            Bytes row(image.pixels.begin() + y * image.width, image.pixels.begin() + (y + 1) * image.width);
            ASSERT_NE(EGifPutLine(gif, row.data(), image.width), GIF_ERROR);
        }
    }
    ASSERT_NE(EGifCloseFile(gif, &code), GIF_ERROR);
}

Bytes ReadFrame::rgb() const {
    Bytes out(pixels.size() * 3);
    for (size_t i = 0; i < pixels.size(); ++i) {
        for (size_t c = 0; c < 3; ++c) {
            const uint8_t v = colors[3 * size_t{pixels[i]} + c];
            // Repeating the top bits in the low ones stretches 0..63 over 0..255: 63 gives 252 | 3
            // = 255, and 32 gives 128 | 2 = 130.
            out[3 * i + c] = static_cast<uint8_t>((v << 2) | (v >> 4));
        }
    }
    return out;
}

std::vector<ReadFrame> read_fli_frames(const std::string& path, int count) {
    std::vector<ReadFrame> frames;
    FliHeader header{};
    const int16_t handle = anim_open(path.c_str(), &header);
    EXPECT_GE(handle, 0) << path << ": " << anim_error_text(handle);
    if (handle < 0) return frames;
    Screen* screen = screen_alloc_full();
    screen_clear(screen);
    // All frames are read into this one Screen, so a frame builds on what the last one left.
    // Colours the file never sets come out black.
    std::memset(screen->color_map, 0, 768);
    for (int i = 0; i < count; ++i) {
        const ErrCode read = anim_read_frame(static_cast<FileHandle>(handle), screen, 0);
        EXPECT_EQ(read, ERR_OK) << path << " frame " << i + 1;
        if (read != ERR_OK) break;
        // Copies, since the next read changes the same Screen.
        frames.push_back({Bytes(screen->pixels, screen->pixels + 64000),
                          Bytes(screen->color_map, screen->color_map + 768)});
    }
    screen_free(screen);
    file_close(static_cast<FileHandle>(handle));
    return frames;
}

FliHeaderFields read_fli_header(const std::string& path) {
    const Bytes bytes = file_bytes(path);
    EXPECT_GE(bytes.size(), 128u);
    if (bytes.size() < 128) return {};
    // Little-endian: the bytes 0x12, 0xAF read as 0xAF12.
    auto u16 = [&](size_t at) { return bytes[at] | (bytes[at + 1] << 8); };
    // The values follow the order of the struct's fields, not of the file. Speed passes through
    // int16_t, so 0xFFFF becomes -1.
    return {u16(6), static_cast<int16_t>(u16(16)), u16(14),
            static_cast<uint32_t>(u16(0) | (uint32_t(u16(2)) << 16))};
}

std::vector<Bytes> ffmpeg_rgb_frames(const std::string& path, int width, int height) {
    // One output frame per decoded frame, however long each is shown.
    const std::string command =
        "ffmpeg -v error -i '" + path + "' -vsync passthrough -f rawvideo -pix_fmt rgb24 -";
    // The path stands between single quotes in a shell command, so it must not contain one itself.
    std::FILE* pipe = popen(command.c_str(), "r");
    std::vector<Bytes> frames;
    if (pipe == nullptr) return frames;
    // The stream has no frame marks, so width and height must be those of the decoded video: 320
    // by 200 means 192000 bytes a frame. A short read ends the loop and its partial frame is
    // dropped.
    Bytes frame(static_cast<size_t>(width) * height * 3);
    while (std::fread(frame.data(), 1, frame.size(), pipe) == frame.size()) frames.push_back(frame);
    pclose(pipe);
    return frames;
}

ProgramRun run_flitool(const std::vector<std::string>& arguments) {
    // Made on the first call and shared by later ones, so captures do not turn up when a test
    // lists its own folder.
    static const std::string capture_dir = fixture_temp_dir();
    std::vector<std::string> args{flitool_program()};
    args.insert(args.end(), arguments.begin(), arguments.end());
    return run_program(args, {}, capture_dir, 120);
}

std::vector<std::string> directory_entries(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename());
    // directory_iterator gives no fixed order; sorting lets tests compare with a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

Bytes file_bytes(const std::string& path) {
    const std::string text = file_text(path);
    return Bytes(text.begin(), text.end());
}
