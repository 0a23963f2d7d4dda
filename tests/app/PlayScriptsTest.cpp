// The shipped automation scripts run through the keyfall binary on the real assets, as a reviewer runs them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/Json.h"
#include "support/BinaryScript.h"

namespace kf {
namespace {

using ScriptRun = test::BinaryScriptRun;
ScriptRun RunScript(const std::string& name) { return test::RunShippedScript(name); }

const Json* Child(const Json& dump, const std::string& name) {
    if (!dump.contains("children")) return nullptr;
    for (const auto& c : dump["children"])
        if (c.value("name", "") == name) return &c;
    return nullptr;
}

TEST(PlayScripts, AutoplayWinsLevelZeroWithThreeStars) {
    ScriptRun run = RunScript("autoplay_three_stars");
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.lines.size(), 4u);
    const Json& stars = run.lines[0];
    for (const char* slot : {"StarOn0", "StarOn1", "StarOn2"}) {
        const Json* s = Child(stars, slot);
        ASSERT_NE(s, nullptr) << slot;
        EXPECT_EQ((*s)["active"], true) << slot;
    }
    EXPECT_EQ(Child(stars, "StarOn0")->value("sprite", ""), "stars/staron") << "stars, not crowns, in Original mode";
    EXPECT_NE(run.lines[1]["text"].get<std::string>().find("<sprite="), std::string::npos) << "the score shows";
    // The digits of the score label, then the results screen stored that score and the three stars.
    std::string digits;
    const std::string text = run.lines[1]["text"].get<std::string>();
    for (size_t p = text.find("<sprite="); p != std::string::npos; p = text.find("<sprite=", p + 1)) digits += text[p + 8];
    ASSERT_FALSE(digits.empty());
    EXPECT_EQ(run.lines[2].value("KEY_LEVEL_HIGHTSCORE0", -1), std::stoi(digits));
    EXPECT_EQ(run.lines[2].value("KEY_LEVEL_STAR0", -1), 3);
    int notes = 0;
    for (const auto& s : run.lines[3]["sounds"]) notes += s.contains("note");
    EXPECT_GT(notes, 30) << "the song's notes played";
    for (const auto& s : run.lines[3]["sounds"]) EXPECT_NE(s["clip"], "sfx/Fail") << "a perfect player never misses";
}

TEST(PlayScripts, AMissFlashesTheTileBeforeTheOffer) {
    ScriptRun run = RunScript("miss_and_flash");
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.lines.size(), 5u);
    // The missed tile is pool tile 0; for a long tile its body flashes instead of the plain picture.
    std::vector<double> alphas;
    for (size_t i = 0; i < 4; ++i) {
        const Json& tile = run.lines[i];
        const Json* body = Child(tile, "NoteLong");
        alphas.push_back(body && (*body)["active"] == true ? (*body)["alpha"].get<double>() : tile["alpha"].get<double>());
    }
    EXPECT_EQ(alphas, (std::vector<double>{1, 0, 1, 0}));
    int fails = 0;
    for (const auto& s : run.lines[4]["sounds"]) fails += s["clip"] == "sfx/Fail";
    EXPECT_EQ(fails, 1);
}

}  // namespace
}  // namespace kf
