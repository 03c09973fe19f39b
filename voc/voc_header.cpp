// SPDX-License-Identifier: MIT
#include <cstring>

#include "pcsvc/byte_order.h"
#include "voc/voc_format.h"

const uint8_t VOC_SIGNATURE[VOC_SIGNATURE_BYTES] = {'C', 'r', 'e', 'a', 't', 'i', 'v', 'e', ' ', 'V',
                                                    'o', 'i', 'c', 'e', ' ', 'F', 'i', 'l', 'e', 0x1A};

uint16_t voc_check_word(uint16_t version) {
    return static_cast<uint16_t>(~version + 0x1234);
}

bool voc_check_header(const uint8_t* bytes, int32_t count, VocHeader& header) {
    if (count < VOC_HEADER_BYTES) return false;
    if (std::memcmp(bytes, VOC_SIGNATURE, VOC_SIGNATURE_BYTES) != 0) return false;
    header.data_offset = le_u16(bytes + 20);
    header.version = le_u16(bytes + 22);
    header.check_word = le_u16(bytes + 24);
    // Any first-block offset and any version are taken as they stand; only
    // the check word must agree with the version.
    return header.check_word == voc_check_word(header.version);
}
