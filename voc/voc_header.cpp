// SPDX-License-Identifier: MIT
#include <cstring>

#include "pcsvc/byte_cursor.h"
#include "voc/voc_format.h"

const uint8_t VOC_SIGNATURE[VOC_SIGNATURE_BYTES] = {'C', 'r', 'e', 'a', 't', 'i', 'v', 'e', ' ', 'V',
                                                    'o', 'i', 'c', 'e', ' ', 'F', 'i', 'l', 'e', 0x1A};

uint16_t voc_check_word(uint16_t version) {
    return static_cast<uint16_t>(~version + 0x1234);
}

bool voc_check_header(const uint8_t* bytes, int32_t count, VocHeader& header) {
    if (count < VOC_HEADER_BYTES) return false;
    if (std::memcmp(bytes, VOC_SIGNATURE, VOC_SIGNATURE_BYTES) != 0) return false;
    ByteCursor in = byte_cursor(bytes + VOC_SIGNATURE_BYTES, count - VOC_SIGNATURE_BYTES);
    header.data_offset = byte_cursor_u16(in);
    header.version = byte_cursor_u16(in);
    header.check_word = byte_cursor_u16(in);
    // Any first-block offset and any version are taken as they stand; only
    // the check word must agree with the version.
    return header.check_word == voc_check_word(header.version);
}
