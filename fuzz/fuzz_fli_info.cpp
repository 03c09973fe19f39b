// The parser behind flitool info: the record and chunk walk over a whole
// file in memory. The inspector is given files whose header anim_open has
// accepted, so the input gets the FLI magic when it is long enough to hold a
// header.
#include <cstdlib>
#include <vector>

#include "pcsvc/byte_order.h"
#include "tools/listing/fli_survey.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < FLI_HEADER_BYTES) return 0;
    std::vector<uint8_t> file(data, data + size);
    le_store_u16(file.data() + offsetof(FliHeader, magic), FLI_FILE_MAGIC);
    const FliSurvey survey = fli_survey(file);
    int64_t previous_end = FLI_HEADER_BYTES;
    for (const SurveyRecord& record : survey.records) {
        // Records follow each other and start inside the file.
        if (record.offset != previous_end || record.offset >= static_cast<int64_t>(size)) std::abort();
        previous_end = int64_t{record.offset} + record.size;
    }
    if (survey.file_bytes != static_cast<int32_t>(size)) std::abort();
    fli_chunk_type_name(static_cast<uint16_t>(size));
    return 0;
}
