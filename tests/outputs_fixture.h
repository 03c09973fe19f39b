// SPDX-License-Identifier: MIT
// What the tests of flitool's outputs start from: a folder holding the
// bundled demo and a short animation, and ways to run flitool as a user
// would, in the background or from a shell, and to find the temporary
// entries it writes through.
#pragma once
#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/media_fixture.h"

// Names of our temporary files and folders anywhere under `dir`. A running
// flitool may take an entry away while it is listed: the listing then
// counts what it saw.
int count_temporaries(const std::string& dir);

// A started flitool with its output thrown away, that can be signalled;
// -1 when it did not start.
pid_t spawn_flitool(const std::vector<std::string>& arguments);

// A shell line run with bash, for the limits and redirections a user types.
ProgramRun shell(const std::string& line);
// One word for the shell, as it stands.
std::string shell_word(const std::string& text);

class OutputsTest : public ::testing::Test {
protected:
    void SetUp() override;

    std::string dir_;        // the test's own folder
    std::string fli_, voc_;  // the demo, in dir_/demo
    std::string short_fli_;  // an animation of four frames in dir_
};
