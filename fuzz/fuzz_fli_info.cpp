// SPDX-License-Identifier: MIT
// The parser behind flitool info: the record and chunk walk over a whole
// file, which it may read only inside, as the classic reader and as the
// general reader walk it, 8-bit and deep-colour files alike.
// The inspector is given files whose header a reader has accepted, so the
// input gets the FLI or FLC magic when it is long enough to hold a header.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pcsvc/byte_order.h"
#include "tools/listing/fli_survey.h"

namespace {

void survey_as(std::vector<uint8_t> file, FlicVariant variant, bool classic, FlicPixelFormat format) {
    const auto size = static_cast<int32_t>(file.size());
    le_store_u16(file.data() + offsetof(FliHeader, magic),
                 variant == FLIC_VARIANT_FLC ? FLC_FILE_MAGIC : FLI_FILE_MAGIC);
    FlicInfo info{};
    info.variant = variant;
    info.pixel_format = format;
    info.frames = le_u16(file.data() + offsetof(FliHeader, frames));
    info.file_bytes = size;
    // The header's frame-1 offset when it points inside the file, as the
    // general reader takes it.
    const uint32_t frame1 = le_u32(file.data() + offsetof(FlcHeader, frame1_offset));
    info.frame1_offset = variant == FLIC_VARIANT_FLC && frame1 >= FLI_HEADER_BYTES && frame1 < file.size()
                             ? static_cast<int32_t>(frame1)
                             : FLI_HEADER_BYTES;
    info.speed = variant == FLIC_VARIANT_FLC ? 40 : 5;
    int64_t previous_end = FLI_HEADER_BYTES;
    SurveyListing listing{};
    listing.record = [&](const FliSurvey&, const SurveyRecord& record) {
        // Records follow each other and start inside the file; only the
        // record where the header puts frame 1 may stand further on (a prefix
        // record may stand there too).
        const bool at_frame1 = record.offset == info.frame1_offset;
        if ((record.offset != previous_end && !at_frame1) || record.offset >= int64_t{size}) std::abort();
        previous_end = int64_t{record.offset} + record.size;
    };
    const SurveyRead read = [&file](int64_t offset, uint32_t bytes, uint8_t* into) {
        if (offset < 0 || offset + bytes > static_cast<int64_t>(file.size())) std::abort();
        std::memcpy(into, file.data() + offset, bytes);
        return true;
    };
    FliSurvey survey{};
    if (!fli_survey(size, read, info, classic, listing, &survey)) std::abort();
    if (survey.file_bytes != size) std::abort();
    for (const ChunkNaming naming : {ChunkNaming::CLASSIC, ChunkNaming::GENERAL_FLI, ChunkNaming::FLC,
                                     ChunkNaming::DEEP_FLI, ChunkNaming::DEEP_FLC})
        fli_chunk_type_name(static_cast<uint16_t>(size), naming);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < FLI_HEADER_BYTES) return 0;
    const std::vector<uint8_t> file(data, data + size);
    survey_as(file, FLIC_VARIANT_FLI, true, FLIC_PIXELS_INDEXED);
    survey_as(file, FLIC_VARIANT_FLI, false, FLIC_PIXELS_INDEXED);
    survey_as(file, FLIC_VARIANT_FLC, false, FLIC_PIXELS_INDEXED);
    // Deep-colour files walk their chunks with 32-bit sizes in either variant.
    survey_as(file, FLIC_VARIANT_FLI, false, FLIC_PIXELS_RGB565);
    survey_as(file, FLIC_VARIANT_FLC, false, FLIC_PIXELS_BGR24);
    return 0;
}
