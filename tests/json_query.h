// SPDX-License-Identifier: MIT
// flitool's JSON read back by a parser that is not ours, Python's json
// module, so that the reading cannot share the writer's mistakes. A query
// is a Python expression over the parsed document, named `d`.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/program_run.h"

inline bool json_reader_present() {
    return std::system("/usr/bin/python3 -c 'import json' 2>/dev/null") == 0;
}

// What Python prints for `expression`, a line ended by a newline; a
// document it cannot parse fails the test. `dir` holds the text meanwhile.
inline std::string json_query(const std::string& json, const std::string& expression,
                              const std::string& dir) {
    const std::string path = dir + "/query.json";
    std::ofstream(path, std::ios::binary) << json;
    const ProgramRun run = run_program({"/usr/bin/python3", "-c",
                                        "import json,sys; d=json.load(open(sys.argv[1], encoding='utf-8')); "
                                        "print(" +
                                            expression + ")",
                                        path},
                                       {}, dir);
    EXPECT_EQ(run.exit_status, 0) << run.err << json;
    std::filesystem::remove(path);
    return run.out;
}
