// SPDX-License-Identifier: MIT
// The campaign's way into libtrelk: capi_hostile FILE reads FILE through the
// public API as fuzz_capi does, once for each setup of the voice's render
// in turn, and then opens it by path. Exits 0 when every call gave what
// its description allows; it aborts otherwise.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/capi_exercise.h"
#include "trelk/trelk.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: capi_hostile FILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (const int setup : {0x00, 0x2B, 0x9D, 0xF6})
        capi_exercise(bytes.data(), bytes.size(), static_cast<uint8_t>(setup));
    trelk_flic* flic = nullptr;
    const int flic_opened = trelk_flic_open_path(argv[1], &flic);
    if (flic_opened == TRELK_OK) trelk_flic_next(flic);
    trelk_flic_close(flic);
    trelk_voc* voc = nullptr;
    const int voc_opened = trelk_voc_open_path(argv[1], &voc);
    trelk_voc_close(voc);
    std::printf("%s: as an animation %s; as a voice %s\n", argv[1], trelk_status_text(flic_opened),
                trelk_status_text(voc_opened));
    return 0;
}
