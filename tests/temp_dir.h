// SPDX-License-Identifier: MIT
// Temporary folders for tests. Every test that writes files makes its folder
// here, so that a whole run leaves nothing behind in the temporary directory.
#pragma once
#include <string>

// A fresh, empty folder under TMPDIR (or /tmp when TMPDIR is unset or empty),
// named trelk-test-PID-XXXXXX. It is removed with everything in it when the
// test program ends; folders the test made read-only inside it go too. The
// first call also removes the folders of test programs that were killed.
std::string fixture_temp_dir();
