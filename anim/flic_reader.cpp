// SPDX-License-Identifier: MIT
#include "anim/flic_reader.h"

#include <cstdlib>
#include <cstring>

#include "anim/fli_walk.h"
#include "anim/reader.h"

namespace {

constexpr uint16_t ACCESS_READ = 0;
// The classic FLI speed unit.
// A header that gives no size means the classic picture.
constexpr uint16_t DEPTH_UNSTATED = 0;

const char* const FLIC_ERROR_TEXTS[] = {
    "Picture larger than 4096 x 4096 or empty",
    "Pixel depth not supported",
};

// The header as its variant reads it.
ErrCode read_info(const FlcHeader& header, int32_t file_bytes, FlicInfo* info) {
    *info = FlicInfo{};
    // FLX files are read as FLC files, except for the words of depth 16.
    const bool flc = header.magic == FLC_FILE_MAGIC || header.magic == FLX_FILE_MAGIC;
    if (header.magic != FLI_FILE_MAGIC && !flc) return ERR_NOT_FLI;
    info->variant = flc ? FLIC_VARIANT_FLC : FLIC_VARIANT_FLI;
    info->magic = header.magic;
    info->depth = header.depth;
    info->width = header.width;
    info->height = header.height;
    // An FLI header that gives no size stands for the classic picture.
    if (!flc && info->width == 0 && info->height == 0) {
        info->width = FLI_WIDTH;
        info->height = FLI_HEIGHT;
    }
    if (info->width <= 0 || info->height <= 0 || info->width > FLC_SIDE_MAX || info->height > FLC_SIDE_MAX) {
        return FLIC_ERR_TOO_LARGE;
    }
    // Depth 16 in an FLC holds 15-bit words, as other players read it; in an
    // FLI or FLX header, 16-bit ones.
    info->pixel_format = FLIC_PIXELS_INDEXED;
    if (header.depth == FLC_DEPTH_15 || (header.magic == FLC_FILE_MAGIC && header.depth == FLC_DEPTH_16)) {
        info->pixel_format = FLIC_PIXELS_RGB555;
    } else if (header.depth == FLC_DEPTH_16) {
        info->pixel_format = FLIC_PIXELS_RGB565;
    } else if (header.depth == FLC_DEPTH_24) {
        info->pixel_format = FLIC_PIXELS_BGR24;
    } else if (header.depth != FLI_DEPTH && header.depth != DEPTH_UNSTATED) {
        return FLIC_ERR_DEPTH;
    }
    info->frames = header.frames;
    info->speed_in_ms = flc;
    if (flc) {
        info->speed = static_cast<int32_t>(header.speed_ms > INT32_MAX ? INT32_MAX : header.speed_ms);
        info->aspect_dx = header.aspect_dx;
        info->aspect_dy = header.aspect_dy;
    } else {
        FliHeader fli;
        std::memcpy(&fli, &header, sizeof fli);
        info->speed = fli.speed;
    }
    // The frame-1 offset of an FLC header is used when it points inside the
    // file; 0 (as FLI files and many FLC files have it) means right after
    // the header, where a prefix record may stand first.
    info->frame1_offset = FLI_HEADER_BYTES;
    if (flc && header.frame1_offset >= static_cast<uint32_t>(FLI_HEADER_BYTES) &&
        header.frame1_offset < static_cast<uint32_t>(file_bytes)) {
        info->frame1_offset = static_cast<int32_t>(header.frame1_offset);
    }
    info->file_bytes = file_bytes;
    return ERR_OK;
}

bool hold_data(FlicReader* reader, uint32_t bytes) {
    if (bytes <= reader->data_capacity) return true;
    auto* grown = static_cast<uint8_t*>(std::realloc(reader->data, bytes));
    if (grown == nullptr) return false;
    reader->data = grown;
    reader->data_capacity = bytes;
    return true;
}

// Opens the file at `name` with `open_source`, the reader owning the handle.
ErrCode open_path(const char* name, FlicReader* reader,
                  ErrCode (*open_source)(const FlicSource*, FlicReader*)) {
    *reader = FlicReader{};
    const FileHandle handle = file_open(name, ACCESS_READ);
    if (handle == 0) return ERR_NO_FILE;
    const FlicSource source = flic_file_source(handle);
    const ErrCode result = open_source(&source, reader);
    if (result != ERR_OK) {
        file_close(handle);
        return result;
    }
    reader->own_file = handle;
    return ERR_OK;
}

// The facts of an FLI read as the classic reader reads it: 320 x 200 of
// 8-bit pixels, the speed in steps, no aspect, frame 1 after the header.
FlicInfo classic_info(const FlcHeader& header, int32_t file_bytes) {
    FliHeader fli;
    std::memcpy(&fli, &header, sizeof fli);
    FlicInfo info{};
    info.variant = FLIC_VARIANT_FLI;
    info.magic = FLI_FILE_MAGIC;
    info.depth = FLI_DEPTH;
    info.width = FLI_WIDTH;
    info.height = FLI_HEIGHT;
    info.frames = fli.frames;
    info.speed = fli.speed;
    info.frame1_offset = FLI_HEADER_BYTES;
    info.file_bytes = file_bytes;
    info.pixel_format = FLIC_PIXELS_INDEXED;
    return info;
}

// Past a frame record that ends at `record_end`; the first one's end is
// where every pass after the first begins.
void frame_read(FlicReader* reader, int32_t record_end) {
    reader->position = record_end;
    if (++reader->records_read == 1) reader->loop_offset = record_end;
}

// A record read as anim_read_frame reads it, from the reader's position
// onto the picture through a Screen over it; `*record_bytes` is its size.
ErrCode read_classic_frame(FlicReader* reader, FlicPicture* picture, uint32_t* record_bytes) {
    const int32_t position = reader->position;
    FrameHeader header;
    if (flic_source_read(&reader->source, position, &header, FRAME_HEADER_BYTES) != FRAME_HEADER_BYTES)
        return ERR_SHORT_FILE;
    if (const ErrCode check = anim_check_record(&header); check != ERR_OK) return check;
    *record_bytes = header.size;
    const uint32_t data_bytes = fli_record_data_bytes(&header);
    if (data_bytes > 0) {
        if (!hold_data(reader, data_bytes)) return ERR_NO_MEMORY;
        const auto wanted = static_cast<int32_t>(data_bytes);
        if (flic_source_read(&reader->source, position + FRAME_HEADER_BYTES, reader->data, wanted) != wanted)
            return ERR_SHORT_FILE;
        Screen screen{};
        screen.width = FLI_WIDTH;
        screen.height = FLI_HEIGHT;
        screen.bytes_per_row = FLI_WIDTH;
        screen.pixels = picture->canvas.pixels;
        screen.color_map = picture->color_map;
        screen.pixel_count = FLI_PIXEL_BYTES;
        anim_decode_frame(&screen, &header, reader->data, wanted, 0);
    }
    return ERR_OK;
}

}  // namespace

const char* flic_error_text(ErrCode code) {
    if (code == FLIC_ERR_TOO_LARGE || code == FLIC_ERR_DEPTH)
        return FLIC_ERROR_TEXTS[FLIC_ERR_TOO_LARGE - code];
    return anim_error_text(code);
}

ErrCode flic_open(const char* name, FlicReader* reader) {
    return open_path(name, reader, flic_open_source);
}

ErrCode flic_open_as_played(const char* name, FlicReader* reader) {
    return open_path(name, reader, flic_open_source_as_played);
}

ErrCode flic_open_source(const FlicSource* source, FlicReader* reader) {
    *reader = FlicReader{};
    FlcHeader header;
    if (source->size < FLI_HEADER_BYTES ||
        flic_source_read(source, 0, &header, FLI_HEADER_BYTES) != FLI_HEADER_BYTES) {
        return ERR_NOT_FLI;
    }
    const ErrCode result = read_info(header, source->size, &reader->info);
    if (result != ERR_OK) return result;
    reader->source = *source;
    reader->position = reader->info.frame1_offset;
    return ERR_OK;
}

ErrCode flic_open_source_as_played(const FlicSource* source, FlicReader* reader) {
    const ErrCode general = flic_open_source(source, reader);
    FlcHeader header;
    const bool fli = source->size >= FLI_HEADER_BYTES &&
                     flic_source_read(source, 0, &header, FLI_HEADER_BYTES) == FLI_HEADER_BYTES &&
                     header.magic == FLI_FILE_MAGIC;
    if (!fli) return general;
    // Pixels of 2 or 3 bytes mean nothing to the classic reader.
    const bool deep =
        header.depth == FLC_DEPTH_15 || header.depth == FLC_DEPTH_16 || header.depth == FLC_DEPTH_24;
    const bool classic_size = (header.width == FLI_WIDTH && header.height == FLI_HEIGHT) ||
                              (header.width == 0 && header.height == 0);
    if (general == ERR_OK && (deep || !classic_size)) return ERR_OK;
    *reader = FlicReader{};
    reader->source = *source;
    reader->info = classic_info(header, source->size);
    reader->position = FLI_HEADER_BYTES;
    reader->classic = true;
    return ERR_OK;
}

void flic_close(FlicReader* reader) {
    if (reader->own_file != 0) file_close(reader->own_file);
    std::free(reader->data);
    *reader = FlicReader{};
}

double flic_frame_seconds(const FlicInfo* info) {
    if (info->speed <= 0) return 0.0;
    return info->speed_in_ms ? info->speed / 1000.0 : info->speed * FLI_SPEED_STEP_SECONDS;
}

ErrCode flic_picture_alloc(const FlicInfo* info, FlicPicture** picture) {
    *picture = nullptr;
    auto* made = static_cast<FlicPicture*>(std::calloc(1, sizeof(FlicPicture)));
    if (made == nullptr) return ERR_NO_MEMORY;
    const size_t pixel_bytes = static_cast<size_t>(info->width) * static_cast<size_t>(info->height) *
                               static_cast<size_t>(flic_bytes_per_pixel(info->pixel_format));
    made->canvas = {static_cast<uint8_t*>(std::calloc(pixel_bytes, 1)), info->width, info->height,
                    made->color_map, info->pixel_format};
    if (made->canvas.pixels == nullptr) {
        std::free(made);
        return ERR_NO_MEMORY;
    }
    *picture = made;
    return ERR_OK;
}

void flic_picture_free(FlicPicture* picture) {
    if (picture == nullptr) return;
    std::free(picture->canvas.pixels);
    std::free(picture);
}

ErrCode flic_read_frame(FlicReader* reader, FlicPicture* picture) {
    if (reader->classic) {
        uint32_t record_bytes = 0;
        const ErrCode read = read_classic_frame(reader, picture, &record_bytes);
        if (read == ERR_OK) frame_read(reader, reader->position + static_cast<int32_t>(record_bytes));
        return read;
    }
    const FlicInfo& info = reader->info;
    for (;;) {
        const int32_t position = reader->position;
        FrameHeader header;
        if (flic_source_read(&reader->source, position, &header, FRAME_HEADER_BYTES) != FRAME_HEADER_BYTES) {
            return ERR_SHORT_FILE;
        }
        // A record can hold no more than the rest of the file (and the one
        // pad byte that some writers leave out at its very end).
        const int64_t room = int64_t{info.file_bytes} - position - FRAME_HEADER_BYTES;
        const auto data_max = static_cast<uint32_t>(room + 1);
        const FliRecordCheck check =
            fli_check_record(&header, info.variant == FLIC_VARIANT_FLC ? UINT32_MAX : data_max);
        if (check == FLI_RECORD_BAD_MAGIC) return ERR_DAMAGED;
        if (check == FLI_RECORD_TOO_SHORT) return ERR_SHORT_FILE;
        const uint32_t data_bytes = fli_record_data_bytes(&header);
        if (check == FLI_RECORD_TOO_LONG || data_bytes > data_max) return ERR_SHORT_FILE;
        // The record fits in the file, so its end fits in 32 bits.
        const auto record_end = static_cast<int32_t>(position + header.size);
        if (check == FLI_RECORD_PREFIX) {
            reader->position = record_end;
            continue;
        }
        if (data_bytes > 0) {
            if (!hold_data(reader, data_bytes)) return ERR_NO_MEMORY;
            const auto wanted = static_cast<int32_t>(data_bytes);
            const int32_t got =
                flic_source_read(&reader->source, position + FRAME_HEADER_BYTES, reader->data, wanted);
            // Only the last byte of the file may be missing, and it reads as 0.
            if (got == wanted - 1 && got == room) {
                reader->data[got] = 0;
            } else if (got != wanted) {
                return ERR_SHORT_FILE;
            }
            flic_decode_frame(&picture->canvas, info.variant, header.chunks, reader->data, wanted);
        }
        frame_read(reader, record_end);
        return ERR_OK;
    }
}

void flic_rewind_to_start(FlicReader* reader) {
    reader->position = reader->info.frame1_offset;
}

ErrCode flic_rewind_to_loop(FlicReader* reader) {
    if (reader->records_read == 0) return ERR_SEEK;
    reader->position = reader->loop_offset;
    return ERR_OK;
}
