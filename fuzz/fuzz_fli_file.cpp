// SPDX-License-Identifier: MIT
// FLI files through the real file layer: the input is opened with anim_open,
// every record after the header is read onto an in-memory Screen (with and
// without the colour upload, alternately) until the reader refuses one, and
// then the file is played once on the display on a virtual clock.
#include <cstdlib>

#include "anim/play.h"
#include "anim/reader.h"
#include "fuzz/fuzz_input_file.h"
#include "pcsvc/block_ops_testing.h"
#include "platform/clock/clock_testing.h"

namespace {

bool is_error_code(ErrCode code) {
    return code >= ERR_SEEK && code <= ERR_OK;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Screen* screen = screen_alloc_full();
    if (screen == nullptr) std::abort();
    // Each input starts at midnight: the clock stops at the top of its 32-bit
    // range, and a play that began there would wait for ever.
    clock_use_virtual(0);
    clock_virtual_set_step(CLOCK_UNITS_A_SECOND);
    const int32_t live_before = far_alloc_live_blocks();

    FuzzInputFile input = fuzz_input_file(data, size);
    FliHeader header;
    const int16_t opened = anim_open(input.path, &header);
    if (opened >= 0) {
        const auto handle = static_cast<FileHandle>(opened);
        // Every record read moves the file on by at least its 16-byte header,
        // so the loop ends at the end of the data.
        for (int16_t upload = 0;; upload ^= 1) {
            const ErrCode result = anim_read_frame(handle, screen, upload);
            if (result != ERR_OK) {
                if (!is_error_code(result)) std::abort();
                break;
            }
        }
        file_close(handle);
    } else if (opened != ERR_NO_FILE && opened != ERR_NOT_FLI) {
        std::abort();
    }
    if (!is_error_code(anim_play_once(input.path))) std::abort();

    fuzz_input_file_close(input);
    // Every block the reader took is given back on every path.
    if (far_alloc_live_blocks() != live_before) std::abort();
    return 0;
}
