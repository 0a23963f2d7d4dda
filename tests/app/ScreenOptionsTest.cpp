// The headless screen and safe area from the command line, and the layout adapters of the real game on them, run
// through the keyfall binary.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/AppOptions.h"
#include "platform/Json.h"
#include "support/BinaryScript.h"

namespace kf {
namespace {

// Checks the two screen options first in the parser and then by their effect on the layout. The
// parser tests compare the parsed values or the refusal text. The layout test starts the binary
// through RunOn, which writes a short script to a scratch folder, turns each printed line into
// JSON and deletes the folder. The two dumps come back in script order, and their y positions are
// compared.
std::optional<AppOptions> Parse(std::vector<std::string> args, std::string& error) {
    args.insert(args.begin(), "keyfall");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return AppOptions::Parse(static_cast<int>(argv.size()), argv.data(), error);
}

TEST(ScreenOptions, AScreenAndASafeAreaInsideItAreTaken) {
    std::string error;
    auto o = Parse({"--headless", "--screen", "1536x2048", "--safe-area", "0,60,1536,1988"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->screen, (Vector2{1536, 2048}));
    ASSERT_TRUE(o->safeArea);
    // The four numbers are x, y, width and height: 60 + 1988 = 2048 just reaches the screen's edge
    // and is still inside.
    EXPECT_EQ(*o->safeArea, (Rect{0, 60, 1536, 1988}));
    auto d = Parse({"--headless"}, error);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->screen, (Vector2{1080, 1920}));
    EXPECT_FALSE(d->safeArea);
}

TEST(ScreenOptions, BadScreensAndSafeAreasAreRefusedWithTheirReason) {
    struct Case {
        std::vector<std::string> args;
        const char* why;
    };
    // A null `why` marks a case that must be accepted. A height of 1921 is one over the default
    // 1920, while the 1200 width fits only the screen named after it, so the fit can be judged
    // only once all options are read.
    for (const Case& c : {Case{{"--screen", "1080"}, "--screen takes WxH"}, Case{{"--screen", "10x1920"}, "--screen takes WxH"},
                          Case{{"--screen", "1080x1920x3"}, "--screen takes WxH"}, Case{{"--safe-area", "0,0,1080"}, "--safe-area takes"},
                          Case{{"--safe-area", "0,0,1080,1920,1"}, "--safe-area takes"}, Case{{"--safe-area", "-1,0,100,100"}, "--safe-area takes"},
                          Case{{"--safe-area", "0,0,1080,1921"}, "inside the screen"},
                          Case{{"--safe-area", "0,0,1200,1920", "--screen", "1200x1920"}, nullptr}}) {
        std::string error;
        auto o = Parse(c.args, error);
        SCOPED_TRACE(c.args[1]);
        if (!c.why) {
            EXPECT_TRUE(o) << error << ": the order of the options does not matter";
            continue;
        }
        EXPECT_FALSE(o);
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }
}

// Each line a headless run of `script` on a screen prints, read as JSON.
std::vector<Json> ScriptLinesOn(const std::string& screenArgs, const std::string& script) {
    const std::string dir = ::testing::TempDir() + "keyfall-screen-" + std::to_string(::getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/s.txt") << script;
    const std::string cmd = std::string(KF_BINARY_DIR) + "/app/keyfall --headless --data-dir " + dir + " " + screenArgs +
                            " --script " + dir + "/s.txt 2>/dev/null";
    std::vector<Json> out;
    if (FILE* pipe = popen(cmd.c_str(), "r")) {
        std::string text;
        char buf[65536];
        for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) text.append(buf, n);
        pclose(pipe);
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);)
            if (!l.empty()) out.push_back(Json::parse(l, nullptr, false));
    }
    std::filesystem::remove_all(dir);
    return out;
}

// The dumps of a headless run on a screen.
std::vector<Json> RunOn(const std::string& screenArgs) {
    return ScriptLinesOn(screenArgs, "ads fill=0\nwaitfor ButtonPlaying\ndump TopBar\ndump CurrencyData\n");
}

TEST(ScreenOptions, TheTopBarsStandLowerOnlyUnderACutOut) {
    struct Case {
        const char* args;
        float drop;
    };
    // The drop is a fixed 50, not the size of the inset: 96 is cut at the low end of y in one case
    // and 48 (2048 - 2000) at the high end in the other.
    for (Case c : {Case{"", 0}, Case{"--safe-area 0,96,1080,1824", 50}, Case{"--screen 1536x2048", 0},
                   Case{"--screen 1536x2048 --safe-area 0,0,1536,2000", 50}}) {
        SCOPED_TRACE(c.args);
        const auto lines = RunOn(c.args);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_FLOAT_EQ(lines[0]["position"][1].get<float>(), -c.drop) << "the menu's top bar";
        // Lower means a smaller y, so the counter goes from 592 to 542.
        EXPECT_FLOAT_EQ(lines[1]["position"][1].get<float>(), 592 - c.drop) << "the gold counter";
    }
}

// Each dump of a headless run of `script` on a screen, by the object's name.
std::map<std::string, Json> DumpsOn(const std::string& screenArgs, const std::string& script) {
    std::map<std::string, Json> out;
    for (Json& j : ScriptLinesOn(screenArgs, script)) {
        if (!j.is_object() || !j.contains("name")) continue;
        const std::string name = j["name"].get<std::string>();
        out[name] = std::move(j);
    }
    return out;
}

// A phone taller than 9:16 gets the whole 720-unit width and a taller canvas: the bars keep to its top and bottom
// edges, the song list and the lanes reach between them, the field's zero line and the miss area stay at the
// bottom edge (no miss while any of a tile shows), the backgrounds cover it all. A 9:16 screen and a tablet keep the
// 1280-unit layout.
TEST(ScreenOptions, ATallerScreenGrowsTheCanvasWithTheBarsAtItsEdges) {
    struct Case {
        const char* args;
        float height;   // of the canvas, in UI units
    };
    const std::string script =
        "ads fill=0\nwaitfor ButtonPlaying\ndump TopBar\ndump BottomBar\ndump ListLevelV2\ndump CurrencyData\n"
        "click ButtonPlaying\nwaitfor ButtonOriginal\ndump BGController\ndump BoxDownLose\ndump FieldZero\n"
        "dump txtScore\ndump ButtonPause\ndump PoinTop\n";
    for (Case c : {Case{"", 1280}, Case{"--screen 1080x2400", 1600}, Case{"--screen 390x844", 844 * 720.f / 390},
                   Case{"--screen 1536x2048", 1280}}) {
        SCOPED_TRACE(c.args);
        auto d = DumpsOn(c.args, script);
        ASSERT_EQ(d.size(), 10u);
        const float extra = (c.height - 1280) / 2;   // how far each edge moved out
        auto y = [&d](const char* name) { return d[name]["position"][1].get<float>(); };
        auto h = [&d](const char* name) { return d[name]["size"][1].get<float>(); };
        EXPECT_NEAR(h("BGController"), c.height, 0.05f) << "the play background covers the canvas";
        EXPECT_GE(d["BGController"]["size"][0].get<float>(), 720 - 0.05f) << "the whole width is in view";
        for (const Json& child : d["BGController"]["children"]) {
            if (child["name"].get<std::string>().rfind("Lane", 0) == 0) {
                EXPECT_NEAR(child["size"][1].get<float>(), c.height, 0.05f);
            }
        }
        EXPECT_NEAR(y("TopBar"), extra, 0.05f);
        EXPECT_NEAR(y("CurrencyData"), 592 + extra, 0.05f);
        EXPECT_NEAR(y("BottomBar") - h("BottomBar") / 2, -c.height / 2, 0.05f) << "the bottom tabs stand on the bottom edge";
        EXPECT_NEAR(h("ListLevelV2"), 252 + 505 + 2 * extra, 0.05f);
        EXPECT_NEAR(y("ListLevelV2") + h("ListLevelV2") / 2, c.height / 2 - (640 - 252), 0.05f) << "the list starts under the tabs";
        EXPECT_NEAR(y("FieldZero"), -c.height / 2, 0.05f);
        EXPECT_NEAR(y("BoxDownLose") - h("BoxDownLose") / 2, -c.height / 2 + 25, 0.05f);
        EXPECT_NEAR(y("txtScore"), 520 + extra, 0.05f);
        EXPECT_NEAR(y("ButtonPause") + h("ButtonPause") / 2, c.height / 2 - (640 - 588 - 46), 0.05f) << "the pause button under the top edge";
        EXPECT_NEAR(y("PoinTop"), c.height / 2, 0.05f) << "four plain tiles span the canvas";
    }
}

// The same game on every screen shape: the bot's score after the same time, so the tiles cross a taller canvas at
// the same pace (taller tiles, the scale following the canvas), the bot missing none of them.
TEST(ScreenOptions, AGameKeepsItsPaceOnEveryScreenShape) {
    const std::string script = "ads fill=0\nwaitfor ButtonPlaying\nclick ButtonPlaying\nwaitfor ButtonOriginal\n"
                               "click ButtonOriginal\nautoplay on\nwait 30\ndump txtScore\n";
    const auto reference = DumpsOn("", script);
    ASSERT_TRUE(reference.count("txtScore"));
    const std::string score = reference.at("txtScore")["text"].get<std::string>();
    ASSERT_FALSE(score.empty());
    for (const char* args : {"--screen 1080x2400", "--screen 390x844", "--screen 1536x2048"}) {
        SCOPED_TRACE(args);
        auto d = DumpsOn(args, script);
        ASSERT_TRUE(d.count("txtScore"));
        EXPECT_EQ(d["txtScore"]["text"].get<std::string>(), score);
    }
}

}  // namespace
}  // namespace kf
