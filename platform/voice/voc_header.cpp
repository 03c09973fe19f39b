/*
 * Checks the fixed header of a VOC file and turns its time constants into sample rates held as
 * exact fractions, so that rates can be compared without rounding.
 */
#include <cstring>

#include "platform/voice/voc_format.h"

const uint8_t VOC_SIGNATURE[VOC_SIGNATURE_BYTES] = {'C', 'r', 'e', 'a', 't', 'i', 'v', 'e', ' ', 'V',
                                                    'o', 'i', 'c', 'e', ' ', 'F', 'i', 'l', 'e', 0x1A};

// Arithmetic wraps at 16 bits: version 0x010A inverts to 0xFEF5, and adding 0x1234 leaves 0x1129.
uint16_t voc_check_word(uint16_t version) { return static_cast<uint16_t>(~version + 0x1234); }

bool voc_check_header(const uint8_t* bytes, int32_t count, VocHeader& header) {
    if (count < VOC_HEADER_BYTES) return false;
    if (std::memcmp(bytes, VOC_SIGNATURE, VOC_SIGNATURE_BYTES) != 0) return false;
    // The fields are stored before they are tested, so a false return from here on still leaves
    // `header` overwritten.
    header.data_offset = voc_u16(bytes + 20);
    header.version = voc_u16(bytes + 22);
    header.check_word = voc_u16(bytes + 24);
    if (header.data_offset < VOC_HEADER_BYTES) return false;
    if ((header.version >> 8) != 1) return false;
    return header.check_word == voc_check_word(header.version);
}

// The denominator runs from 1 to 256, never zero: time constant 131 gives 1000000 / 125, or 8000
// Hz.
VocRate voc_rate_from_time_constant(uint8_t time_constant) { return {1000000, 256u - time_constant}; }

VocRate voc_rate_from_time_constant16(uint16_t time_constant, uint8_t channels) {
    return {256000000, (65536u - time_constant) * (channels == 0 ? 1u : channels)};
}

double voc_rate_hz(VocRate rate) {
    return rate.den == 0 ? 0.0 : static_cast<double>(rate.num) / static_cast<double>(rate.den);
}

// Cross-multiplies instead of dividing, so 1000000/125 and 256000000/32000 compare equal.
int voc_rate_compare(VocRate a, VocRate b) {
    // Numerators stay below 2^32 and denominators below 2^18: the products fit.
    const uint64_t left = a.num * b.den;
    const uint64_t right = b.num * a.den;
    return left < right ? -1 : (left > right ? 1 : 0);
}

bool voc_rate_equal(VocRate a, VocRate b) { return voc_rate_compare(a, b) == 0; }
