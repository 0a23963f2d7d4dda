// What a player's terminal shows: the ad controller's account of its ads stays in the log (the script's `log`) and
// reaches the terminal only with --verbose; on a machine without a sound card the game says so once, and the sound
// libraries' own complaints about the card stay off the terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "platform/Json.h"
#include "support/GameProcess.h"
#include "support/TempDir.h"

namespace kf::test {
namespace {

using namespace std::chrono_literals;

TEST(Terminal, TheAdControllersLinesReachTheTerminalOnlyWhenVerbose) {
    for (bool verbose : {false, true}) {
        SCOPED_TRACE(verbose ? "--verbose" : "plain");
        TempDir dir;
        const auto script = dir.path / "ads.txt";
        // Every load fails: the controller's retries are the lines a new player would read as failures.
        std::ofstream(script) << "ads fill=0\nwait 3\nlog\n";
        std::vector<std::string> args{"--headless", "--data-dir", dir.path.string(), "--script", script.string()};
        if (verbose) args.emplace_back("--verbose");
        GameProcess game(args, {});
        const auto status = game.Wait(60s);
        ASSERT_TRUE(status);
        ASSERT_EQ(*status, 0) << game.Err();
        std::istringstream out(game.Out());
        std::string last;
        for (std::string line; std::getline(out, line);)
            if (!line.empty()) last = line;
        const Json log = Json::parse(last, nullptr, false);
        ASSERT_TRUE(log.contains("lines")) << last;
        const std::string lines = log["lines"].dump();
        for (const char* said : {"Initialization complete.", "Reward ad failed to load.",
                                 "Interstitial ad failed to load with error: No fill."}) {
            EXPECT_NE(lines.find(said), std::string::npos) << said << " is in the script's log";
            EXPECT_EQ(game.Err().find(said) != std::string::npos, verbose) << said << "\n" << game.Err();
        }
    }
}

TEST(Terminal, WithoutASoundCardTheGameSaysSoAndTheSoundLibrariesSayNothing) {
    {
        std::ifstream cards("/proc/asound/cards");
        for (std::string line; std::getline(cards, line);)
            if (line.find_first_of("0123456789") == line.find_first_not_of(' ') && !line.empty())
                GTEST_SKIP() << "this machine has a sound card";
    }
    TempDir dir;
    const auto script = dir.path / "quiet.txt";
    std::ofstream(script) << "wait 1\n";
    // The window on SDL's offscreen driver; the sound as a player's machine picks it (no driver named).
    GameProcess game({"--data-dir", dir.path.string(), "--script", script.string()},
                     {{"SDL_VIDEODRIVER", "offscreen"}, {"AUDIODEVICE", ""}});
    const auto status = game.Wait(60s);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0) << game.Err();
    const std::string err = game.Err();
    EXPECT_NE(err.find("no sound card"), std::string::npos) << err;
    for (const char* noise : {"ALSA lib", "couldn't open play stream"})
        EXPECT_EQ(err.find(noise), std::string::npos) << err;
}

}  // namespace
}  // namespace kf::test
