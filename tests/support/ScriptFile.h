// A committed script of tests/scripts/ run line by line on a game, and the JSON lines it printed.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Json.h"
#include "platform/Script.h"

namespace kf::test {

// Runs every line of tests/scripts/`name` through `runner`, whose output goes to `out`; a line that fails is
// reported with its number, and no line runs after it. Returns the JSON lines printed.
inline std::vector<Json> RunScriptFile(ScriptRunner& runner, const std::ostringstream& out, const std::string& name) {
    std::ifstream file(std::string(KF_SOURCE_DIR) + "/tests/scripts/" + name);
    EXPECT_TRUE(file) << name;
    int lineNo = 0;
    for (std::string line; std::getline(file, line);) {
        ++lineNo;
        std::string error;
        bool quit = false;
        if (!runner.RunLine(line, error, quit)) {
            ADD_FAILURE() << name << ":" << lineNo << ": " << error;
            break;
        }
    }
    std::vector<Json> lines;
    std::istringstream in(out.str());
    for (std::string l; std::getline(in, l);) lines.push_back(Json::parse(l));
    return lines;
}

}  // namespace kf::test
