// The general FLIC reader through the real file layer: the input is opened
// with flic_open and every record is read onto a picture of the header's
// size until the reader refuses one; then once more from the loop start.
// Pictures up to 4096 x 4096 may be asked for, so each input's picture is
// made to its exact size and the sanitizer sees any write past it.
// An FLI, FLC or FLX input is also read as a 16-bit and as a 24-bit file (its
// depth field changed), so that the 8-bit seeds reach the deep-colour
// decoders too.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "anim/fli_format.h"
#include "anim/flic_reader.h"
#include "fuzz/fuzz_input_file.h"
#include "pcsvc/byte_order.h"

namespace {

bool is_reader_code(ErrCode code) {
    return code >= FLIC_ERR_DEPTH && code <= ERR_OK;
}

// Reads until the reader refuses a record; each read moves on by at least a
// record header, so the loop ends at the end of the data.
void read_to_end(FlicReader* reader, FlicPicture* picture) {
    ErrCode result;
    while ((result = flic_read_frame(reader, picture)) == ERR_OK) {
    }
    if (!is_reader_code(result)) std::abort();
}

void read_file(const uint8_t* data, size_t size) {
    FuzzInputFile input = fuzz_input_file(data, size);
    FlicReader reader;
    const ErrCode opened = flic_open(input.path, &reader);
    if (opened == ERR_OK) {
        FlicPicture* picture = nullptr;
        if (flic_picture_alloc(&reader.info, &picture) == ERR_OK) {
            read_to_end(&reader, picture);
            if (flic_rewind_to_loop(&reader) == ERR_OK) read_to_end(&reader, picture);
            flic_picture_free(picture);
        }
        flic_close(&reader);
    } else if (!is_reader_code(opened)) {
        std::abort();
    }
    fuzz_input_file_close(input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    read_file(data, size);
    const uint16_t magic =
        size >= static_cast<size_t>(FLI_HEADER_BYTES) ? le_u16(data + offsetof(FlcHeader, magic)) : 0;
    if (magic == FLC_FILE_MAGIC || magic == FLI_FILE_MAGIC || magic == FLX_FILE_MAGIC) {
        std::vector<uint8_t> deep(data, data + size);
        for (uint16_t depth : {FLC_DEPTH_16, FLC_DEPTH_24}) {
            le_store_u16(&deep[offsetof(FlcHeader, depth)], depth);
            read_file(deep.data(), deep.size());
        }
    }
    return 0;
}
