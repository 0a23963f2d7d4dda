// The ad network through the keyfall binary and its automation script, as a reviewer drives it: the `ads` command,
// the `ads` field of `log`, the card's close button, and the same output from the same seed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/Json.h"

namespace kf {
namespace {

struct ScriptRun {
    int status = -1;
    std::string out, err;
    std::vector<Json> lines;
};

ScriptRun Keyfall(const std::string& script, const std::string& args) {
    const std::string base = ::testing::TempDir() + "keyfall-ads-" + std::to_string(::getpid());
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base);
    std::ofstream(base + "/script.txt") << script;
    const std::string cmd = std::string(KF_BINARY_DIR) + "/app/keyfall --headless --seed 5 --data-dir " + base + " " + args +
                            " --script " + base + "/script.txt 2>" + base + "/err.txt";
    ScriptRun run;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return run;
    char buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) run.out.append(buf, n);
    run.status = pclose(pipe);
    std::ifstream e(base + "/err.txt");
    std::stringstream ss;
    ss << e.rdbuf();
    run.err = ss.str();
    std::istringstream in(run.out);
    for (std::string l; std::getline(in, l);)
        if (!l.empty()) run.lines.push_back(Json::parse(l, nullptr, false));
    std::filesystem::remove_all(base);
    return run;
}

int Count(const Json& log, const std::string& event, const std::string& format) {
    int n = 0;
    for (const auto& e : log["ads"]) n += e["event"] == event && e["format"] == format;
    return n;
}

// The start-up ends with the app-open ad it loaded; once that is closed and the menu is up, the player leaves the
// app and comes back.
const char* kReturn =
    "waitfor AdClose 10\n"
    "click AdClose\n"
    "waitfor ButtonPlaying\n"
    "log\n"
    "focus lost\n"
    "frames 3\n"
    "focus gained\n"
    "frames 6\n"
    "dump AdCard\n"
    "ads fill=0 latency=0.1\n"
    "click AdClose\n"
    "wait 2\n"
    "log\n";

TEST(AdsScript, AReturnToTheAppShowsTheAppOpenCardAndTheLogSaysWhatTheNetworkDid) {
    ScriptRun run = Keyfall(kReturn, "--ads fill=1,latency=0.3");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.lines.size(), 3u) << run.out;
    const Json& first = run.lines[0];
    ASSERT_TRUE(first["ads"].is_array());
    ASSERT_FALSE(first["ads"].empty());
    EXPECT_EQ(first["ads"][0]["event"], "initialised");
    // The loading screen starts the controller when its bar is half full, about 0.72 s in (0.2 s of boot, a frame,
    // 0.5 s of bar); the network answers after the latency of the command line.
    EXPECT_NEAR(first["ads"][0]["t"].get<double>(), 0.72 + 0.3, 0.05);
    for (const char* f : {"rewarded", "interstitial", "banner"}) EXPECT_EQ(Count(first, "loaded", f), 1) << f;
    EXPECT_EQ(Count(first, "shown", "app_open"), 1) << "the end of the start-up shows the app-open ad it loaded";
    EXPECT_EQ(Count(first, "loaded", "app_open"), 2) << "and its dismissal loads the next one";
    for (const auto& e : first["ads"]) {
        EXPECT_TRUE(e.contains("t") && e.contains("event") && e.contains("format")) << e.dump();
        if (e["event"] == "request") {
            EXPECT_EQ(e["message"], "piano music");
        }
    }
    EXPECT_NE(first["lines"].dump().find("Initialization complete."), std::string::npos);

    const Json& card = run.lines[1];
    EXPECT_EQ(card["active"], true);
    EXPECT_NE(card.dump().find("\"text\":\"App-open ad\""), std::string::npos);
    EXPECT_NE(card.dump().find("\"text\":\"Simulated ad\""), std::string::npos);

    const Json& second = run.lines[2];
    EXPECT_EQ(Count(second, "app_state", "sdk"), 2);
    EXPECT_EQ(Count(second, "shown", "app_open"), 1);
    EXPECT_EQ(Count(second, "dismissed", "app_open"), 1);
    // The `ads` command took effect: the chain the dismissed ad started fails (a load still on its way from before
    // the command resets the shared count once, so the chain runs a little longer than five).
    EXPECT_GE(Count(second, "failed_to_load", "app_open"), 5);
    EXPECT_NE(second["lines"].dump().find("App State is Foreground"), std::string::npos);
    for (const auto& e : second["ads"])
        if (e["event"] == "failed_to_load") {
            EXPECT_EQ(e["message"], "No fill.");
        }
}

TEST(AdsScript, TheSameSeedAndScriptGiveTheSameOutput) {
    const char* script =
        "ads fill=0.5 latency=0.05\n"
        "wait 2\n"
        "focus lost\nframes 2\nfocus gained\nframes 30\n"
        "log\n";
    ScriptRun a = Keyfall(script, ""), b = Keyfall(script, "");
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(a.out, b.out);
    ASSERT_EQ(a.lines.size(), 1u);
    EXPECT_GT(a.lines[0]["ads"].size(), 8u);
}

TEST(AdsScript, ABadSettingStopsTheScriptNamingTheLine) {
    ScriptRun run = Keyfall("wait 0.1\nads fill=3\n", "");
    EXPECT_EQ(WEXITSTATUS(run.status), 2);
    EXPECT_NE(run.err.find("script.txt:2: fill takes a number from 0 to 1"), std::string::npos) << run.err;
    ScriptRun bad = Keyfall("wait 0.1\n", "--ads earn=maybe");
    EXPECT_EQ(WEXITSTATUS(bad.status), 2);
    EXPECT_NE(bad.err.find("--ads: earn takes yes, no or late"), std::string::npos) << bad.err;
}

}  // namespace
}  // namespace kf
