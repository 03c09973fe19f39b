// SPDX-License-Identifier: MIT
// The general FLIC reader through the real file layer: the input is opened
// with flic_open and every record is read onto a picture of the header's
// size until the reader refuses one (or a pass's worth of records is read);
// then once more from the loop start. Each input is read once more as
// played, an FLI the classic reader's way. Each input's picture is made to
// its exact size, so the sanitizer sees any write past it.
// An FLI, FLC or FLX input is also read as a 16-bit and as a 24-bit file (its
// depth field changed), so that the 8-bit seeds reach the deep-colour
// decoders too.
// One input may cost only so much: a header asking for a picture of more
// than PICTURE_PIXELS_MAX pixels gets its height cut to fit (its width, the
// decoders' line length, is kept), since clearing and copying a 4096 x 4096
// deep-colour picture for each record of every input would leave the fuzzer
// a few inputs a second.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "anim/fli_format.h"
#include "anim/flic_reader.h"
#include "fuzz/fuzz_input_file.h"
#include "pcsvc/byte_order.h"

namespace {

constexpr uint32_t PICTURE_PIXELS_MAX = 1 << 16;
// Records read in one go: enough for the ring frame of a short file and
// for a long run of one chunk type after another.
constexpr int RECORDS_MAX = 256;

bool is_reader_code(ErrCode code) {
    return code >= FLIC_ERR_DEPTH && code <= ERR_OK;
}

// Reads until the reader refuses a record or RECORDS_MAX are read.
void read_records(FlicReader* reader, FlicPicture* picture) {
    ErrCode result = ERR_OK;
    for (int read = 0; read < RECORDS_MAX && (result = flic_read_frame(reader, picture)) == ERR_OK; ++read) {
    }
    if (!is_reader_code(result)) std::abort();
}

// Reads the input through `open`: the general reading, or the reading as
// played, which takes an FLI the classic reader's way.
void read_file(const uint8_t* data, size_t size, ErrCode (*open)(const char*, FlicReader*)) {
    FuzzInputFile input = fuzz_input_file(data, size);
    FlicReader reader;
    const ErrCode opened = open(input.path, &reader);
    if (opened == ERR_OK) {
        FlicPicture* picture = nullptr;
        if (flic_picture_alloc(&reader.info, &picture) == ERR_OK) {
            read_records(&reader, picture);
            if (flic_rewind_to_loop(&reader) == ERR_OK) read_records(&reader, picture);
            flic_picture_free(picture);
        }
        flic_close(&reader);
    } else if (!is_reader_code(opened)) {
        std::abort();
    }
    fuzz_input_file_close(input);
}

// Cuts the header's height so that the picture stays within the cap.
void cap_picture(std::vector<uint8_t>& file) {
    const uint32_t width = le_u16(&file[offsetof(FlcHeader, width)]);
    const uint32_t height = le_u16(&file[offsetof(FlcHeader, height)]);
    if (width * height <= PICTURE_PIXELS_MAX) return;
    const uint32_t fitting = std::max<uint32_t>(1, PICTURE_PIXELS_MAX / std::max<uint32_t>(width, 1));
    le_store_u16(&file[offsetof(FlcHeader, height)], static_cast<uint16_t>(fitting));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < static_cast<size_t>(FLI_HEADER_BYTES)) {
        read_file(data, size, flic_open);
        return 0;
    }
    std::vector<uint8_t> file(data, data + size);
    cap_picture(file);
    read_file(file.data(), file.size(), flic_open);
    read_file(file.data(), file.size(), flic_open_as_played);
    const uint16_t magic = le_u16(&file[offsetof(FlcHeader, magic)]);
    if (magic == FLC_FILE_MAGIC || magic == FLI_FILE_MAGIC || magic == FLX_FILE_MAGIC) {
        for (uint16_t depth : {FLC_DEPTH_16, FLC_DEPTH_24}) {
            le_store_u16(&file[offsetof(FlcHeader, depth)], depth);
            read_file(file.data(), file.size(), flic_open);
        }
    }
    return 0;
}
