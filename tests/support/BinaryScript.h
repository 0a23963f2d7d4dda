// Runs an automation script of tests/scripts/ through the keyfall binary on the shipped assets, as a reviewer runs
// it, and reads its JSON lines.
#pragma once
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Json.h"

namespace kf::test {

struct BinaryScriptRun {
    int status = -1;
    std::vector<Json> lines;
};

inline BinaryScriptRun RunShippedScript(const std::string& name) {
    const std::string dataDir = ::testing::TempDir() + "keyfall-" + name + "-" + std::to_string(::getpid());
    std::filesystem::remove_all(dataDir);
    const std::string cmd = std::string(KF_BINARY_DIR) + "/app/keyfall --headless --seed 7 --data-dir " + dataDir +
                            " --script " + KF_SOURCE_DIR + "/tests/scripts/" + name + ".txt 2>/dev/null";
    BinaryScriptRun run;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return run;
    std::string out;
    char buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    run.status = pclose(pipe);
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);)
        if (!l.empty()) run.lines.push_back(Json::parse(l, nullptr, false));
    std::filesystem::remove_all(dataDir);
    return run;
}

// The first object named `name` in a dump's subtree (the dump itself included), or null.
inline const Json* FindInDump(const Json& dump, const std::string& name) {
    if (dump.value("name", "") == name) return &dump;
    if (!dump.contains("children")) return nullptr;
    for (const auto& c : dump["children"])
        if (const Json* f = FindInDump(c, name)) return f;
    return nullptr;
}

// Ad events of a `log` line with this event and format.
inline int CountAdEvents(const Json& log, const std::string& event, const std::string& format) {
    int n = 0;
    for (const auto& e : log["ads"]) n += e.value("event", "") == event && e.value("format", "") == format;
    return n;
}

}  // namespace kf::test
