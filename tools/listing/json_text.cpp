// SPDX-License-Identifier: MIT
#include "tools/listing/json_text.h"

#include <cstddef>
#include <cstdio>

namespace {

// The length of the valid UTF-8 sequence that starts at `at`, or 0 when the
// bytes there are no such sequence (stray continuation bytes, overlong forms,
// surrogates, code points beyond U+10FFFF, sequences cut short).
size_t utf8_sequence_length(const std::string& text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    unsigned char low = 0x80;   // the second byte's bounds rule out overlong
    unsigned char high = 0xBF;  // forms, surrogates and values past U+10FFFF
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() - at < length) return 0;
    for (size_t k = 1; k < length; ++k) {
        const auto byte = static_cast<unsigned char>(text[at + k]);
        if (byte < (k == 1 ? low : 0x80) || byte > (k == 1 ? high : 0xBF)) return 0;
    }
    return length;
}

void append_escape(std::string& out, unsigned code) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\u%04x", code);
    out += escaped;
}

}  // namespace

std::string json_text(const std::string& text) {
    std::string out = "\"";
    for (size_t at = 0; at < text.size();) {
        const char c = text[at];
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            append_escape(out, byte);
        } else if (byte >= 0x80) {
            const size_t length = utf8_sequence_length(text, at);
            if (length == 0) {
                append_escape(out, 0xDC00 + byte);
            } else {
                out.append(text, at, length);
                at += length;
                continue;
            }
        } else {
            out += c;
        }
        ++at;
    }
    return out + "\"";
}
