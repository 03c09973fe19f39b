// SPDX-License-Identifier: MIT
#include "voc/voc_format.h"

// Builds sample rates as exact num/den fractions in Hz and compares them by cross-multiplying, so
// equal rates match even in different terms.
VocRate voc_rate_from_time_constant(uint8_t time_constant) {
    return {1000000, 256u - time_constant};
}

// A channel count of 0 counts as 1. A constant of 60536 with 2 channels gives 256000000 / (5000 *
// 2) = 25600 Hz.
VocRate voc_rate_from_time_constant16(uint16_t time_constant, uint8_t channels) {
    return {256000000, (65536u - time_constant) * (channels == 0 ? 1u : channels)};
}

double voc_rate_hz(VocRate rate) {
    return rate.den == 0 ? 0.0 : static_cast<double>(rate.num) / static_cast<double>(rate.den);
}

int voc_rate_compare(VocRate a, VocRate b) {
    // Numerators stay below 2^32 and denominators below 2^18: the products fit.
    const uint64_t left = a.num * b.den;
    const uint64_t right = b.num * a.den;
    return left < right ? -1 : (left > right ? 1 : 0);
}

bool voc_rate_equal(VocRate a, VocRate b) {
    return voc_rate_compare(a, b) == 0;
}
