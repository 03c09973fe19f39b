// SPDX-License-Identifier: MIT
#include "anim/errors.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TextCase {
    ErrCode code;
    const char* text;
};

TEST(AnimErrorText, GivesTheFixedTextForEveryCode) {
    // Positive codes count as success and share the text of ERR_OK. Negative codes without a text
    // of their own, here -11 and -32768, fall back to the unknown error.
    const TextCase cases[] = {
        {ERR_OK, "Everything seems ok"},
        {7, "Everything seems ok"},  // a file handle is a success value
        {5, "Everything seems ok"},
        {32767, "Everything seems ok"},
        {ERR_UNKNOWN, "Unknown error"},
        {ERR_NO_MEMORY, "Out of memory"},
        {ERR_NO_FILE, "Can't find file"},
        {ERR_CREATE, "Can't make file (disk write-protected?)"},
        {ERR_NOT_FLI, "Not correct type of file"},
        {ERR_DAMAGED, "File internally damaged"},
        {ERR_RESOLUTION, "Wrong resolution, not 320x200"},
        {ERR_SHORT_FILE, "File too short"},
        {ERR_WRITE, "Unable to write all of file"},
        {ERR_SEEK, "Error during seek"},
        {-11, "Unknown error"},
        {-32768, "Unknown error"},
    };
    for (const TextCase& c : cases) {
        const char* text = anim_error_text(c.code);
        // Must stop the test, since building a std::string from a null pointer is undefined.
        ASSERT_NE(text, nullptr) << c.code;
        EXPECT_EQ(std::string(text), c.text) << "code " << c.code;
    }
}

TEST(AnimErrorText, ReturnsTheSameConstantTextEachTime) {
    // The texts live in one table; callers may keep the pointer.
    EXPECT_EQ(anim_error_text(-11), anim_error_text(ERR_UNKNOWN));
    // Both sides are const char*, so EXPECT_EQ compares the addresses and not the letters: equal
    // text stored twice would fail.
    EXPECT_EQ(anim_error_text(9), anim_error_text(ERR_OK));
}

}  // namespace
