// SPDX-License-Identifier: MIT
// The built programs that end-to-end tests run, in the build folder the tests
// were built with (TRELK_BIN_DIR).
#pragma once
#include <string>

inline std::string flitool_program() {
    return std::string(TRELK_BIN_DIR) + "/tools/flitool";
}
inline std::string trelk_program() {
    return std::string(TRELK_BIN_DIR) + "/player/trelk";
}
