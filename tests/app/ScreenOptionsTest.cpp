// The headless screen and safe area from the command line, and the layout adapters of the real game on them, run
// through the keyfall binary.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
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

// The dumps of a headless run on a screen.
std::vector<Json> RunOn(const std::string& screenArgs) {
    // The process id keeps parallel test processes apart; removing the folder first drops whatever
    // an earlier process with the same id left.
    const std::string dir = ::testing::TempDir() + "keyfall-screen-" + std::to_string(::getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // The temporary stream closes at the end of this statement, so the script is fully on disk
    // before the binary reads it.
    std::ofstream(dir + "/s.txt") << "ads fill=0\nwaitfor ButtonPlaying\ndump TopBar\ndump CurrencyData\n";
    // `screenArgs` goes in unquoted so that the shell splits it into separate options. Stderr is
    // dropped, leaving only the script's output to parse.
    const std::string cmd = std::string(KF_BINARY_DIR) + "/app/keyfall --headless --data-dir " + dir + " " + screenArgs +
                            " --script " + dir + "/s.txt 2>/dev/null";
    std::vector<Json> out;
    if (FILE* pipe = popen(cmd.c_str(), "r")) {
        std::string text;
        char buf[65536];
        for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) text.append(buf, n);
        pclose(pipe);
        std::istringstream in(text);
        // A line that is not JSON becomes a discarded value instead of throwing, and still counts
        // towards the caller's expected two.
        for (std::string l; std::getline(in, l);)
            if (!l.empty()) out.push_back(Json::parse(l, nullptr, false));
    }
    std::filesystem::remove_all(dir);
    return out;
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

}  // namespace
}  // namespace kf
