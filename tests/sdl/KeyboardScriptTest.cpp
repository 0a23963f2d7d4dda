// The keyboard session script through the keyfall binary, headless and on SDL's offscreen driver: the script's key
// command drives both backends the same way.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>

#include "platform/Json.h"

namespace kf {
namespace {

// Returns one Json per non-empty line the binary prints; if the pipe can't be opened the list is
// empty, which the caller's size check catches.
std::vector<Json> RunSession(bool headless) {
    // The backend and process id in the name keep the two runs, and test processes running side by
    // side, out of each other's data.
    const std::string dataDir = ::testing::TempDir() + "keyfall-keys-" + (headless ? "headless-" : "sdl-") + std::to_string(::getpid());
    std::filesystem::remove_all(dataDir);
    const std::string cmd = std::string("SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ") + KF_BINARY_DIR + "/app/keyfall" +
                            (headless ? " --headless" : "") + " --seed 7 --data-dir " + dataDir + " --script " + KF_SOURCE_DIR +
                            "/tests/scripts/keyboard_session.txt 2>/dev/null";
    std::vector<Json> lines;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return lines;
    std::string out;
    char buf[65536];
    // Chunks may end mid-line, so splitting waits until all output is gathered.
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    EXPECT_EQ(pclose(pipe), 0) << cmd;
    std::istringstream in(out);
    // With exceptions off, a malformed line becomes a discarded value and still counts as a line.
    for (std::string l; std::getline(in, l);)
        if (!l.empty()) lines.push_back(Json::parse(l, nullptr, false));
    std::filesystem::remove_all(dataDir);
    return lines;
}

TEST(KeyboardScript, TheMenuAndAGameByKeysOnBothBackends) {
    for (bool headless : {true, false}) {
        SCOPED_TRACE(headless ? "headless" : "SDL offscreen");
        const auto lines = RunSession(headless);
        // Must stop here on a mismatch, since both entries are indexed below.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0]["text"], "<sprite=5>") << "J scored the first tile";
        EXPECT_EQ(lines[1]["KEY_LEVEL_SELECTED"], 1) << "Enter played the second row";
    }
}

}  // namespace
}  // namespace kf
