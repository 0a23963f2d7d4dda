// The keyboard session scripts through the keyfall binary, headless and on SDL's offscreen driver: the script's key
// command drives both backends the same way.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>

#include "platform/Input.h"
#include "platform/Json.h"

namespace kf {
namespace {

// Runs the app to its end on one backend and returns one parsed value for each non-empty line it
// printed to stdout. If the pipe can't be opened the result is empty, so callers assert the count
// before they index.
std::vector<Json> RunSession(bool headless, const std::string& script = "keyboard_session.txt") {
    // The backend and process id keep test processes running side by side out of each other's
    // saved data.
    const std::string dataDir = ::testing::TempDir() + "keyfall-keys-" + (headless ? "headless-" : "sdl-") + std::to_string(::getpid());
    // Both tests in this process use the same folder for a given backend, so it must be emptied
    // first or one run's saved keys would carry over into the next.
    std::filesystem::remove_all(dataDir);
    const std::string cmd = std::string("SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ") + KF_BINARY_DIR + "/app/keyfall" +
                            (headless ? " --headless" : "") + " --seed 7 --data-dir " + dataDir + " --script " + KF_SOURCE_DIR +
                            "/tests/scripts/" + script + " 2>/dev/null";
    std::vector<Json> lines;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return lines;
    std::string out;
    char buf[65536];
    // Output is read until fread returns 0, before pclose, so the app can't stall on a full pipe.
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    // pclose waits for the app and gives its exit status. A failure is recorded here, yet the
    // lines are still parsed and returned.
    EXPECT_EQ(pclose(pipe), 0) << cmd;
    std::istringstream in(out);
    // With exceptions off, a line that isn't JSON becomes a discarded value and still counts
    // towards the size.
    for (std::string l; std::getline(in, l);)
        if (!l.empty()) lines.push_back(Json::parse(l, nullptr, false));
    std::filesystem::remove_all(dataDir);
    return lines;
}

TEST(KeyboardScript, TheMenuAndAGameByKeysOnBothBackends) {
    for (bool headless : {true, false}) {
        SCOPED_TRACE(headless ? "headless" : "SDL offscreen");
        const auto lines = RunSession(headless);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0]["text"], "<sprite=5>") << "J scored the first tile";
        EXPECT_EQ(lines[1]["KEY_LEVEL_SELECTED"], 1) << "Enter played the second row";
    }
}

// The sprite of a dump's child, by name, searched depth first.
std::string SpriteOf(const Json& node, const std::string& name) {
    // A match without a sprite gives an empty string, which the caller's loop takes as not found,
    // so the search goes on to the next sibling.
    if (node.value("name", "") == name) return node.value("sprite", "");
    if (node.contains("children"))
        for (const Json& c : node["children"])
            if (std::string s = SpriteOf(c, name); !s.empty()) return s;
    return "";
}

// Every screen by keys alone: each tab, the shop, settings, the keys panel, a Challenge game and back to the songs.
TEST(KeyboardScript, EveryScreenByKeysAloneOnBothBackends) {
    for (bool headless : {true, false}) {
        SCOPED_TRACE(headless ? "headless" : "SDL offscreen");
        const auto lines = RunSession(headless, "keyboard_tour.txt");
        ASSERT_EQ(lines.size(), 7u);
        EXPECT_EQ(lines[0]["sprite"], "menu/tabon") << "Enter pressed the favourites tab";
        EXPECT_EQ(lines[1]["sprite"], "menu/tabon") << "and the All tab again";
        // The named node may lie deeper in this dump, whereas the tab dumps carry their sprite at
        // the top.
        EXPECT_EQ(SpriteOf(lines[2], "FrameChoose"), "shop/itemframe");
        EXPECT_EQ(lines[3]["sprite"], "settings/toggleoff") << "the music switched off";
        EXPECT_EQ(lines[4]["text"], "F11 is full screen: try another key");
        EXPECT_EQ(SpriteOf(lines[5], "StarOff0"), "stars/crownoff") << "a Challenge game's star line";
        const Json& store = lines[6];
        EXPECT_EQ(store["KEY_ITEM1"], 1) << "the second theme bought";
        EXPECT_EQ(store["KEY_ITEM_SELECTED"], 1);
        EXPECT_EQ(store["KEY_GOLD"], 0) << "for its 300 gold";
        // The key is stored as the enum's integer value, hence the cast.
        EXPECT_EQ(store["KEY_LANE0_KEY0"], static_cast<int>(Key::Q)) << "lane 1's first key changed";
    }
}

}  // namespace
}  // namespace kf
