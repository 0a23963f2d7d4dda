// The shipped scripts of the start-up and of rewarded ads, through the keyfall binary on the real assets and the
// simulated ad network: start-up without fill and without an initialisation report, a continue bought by a watched
// ad, an ad closed early, and doubled gold paid once.
#include <gtest/gtest.h>

#include <string>

#include "support/BinaryScript.h"

namespace kf {
namespace {

using test::CountAdEvents;
using test::FindInDump;
using test::RunShippedScript;

// When the menu music started: the end of the start-up, as the overlay reveals the menu.
double MenuMusicAt(const Json& log) {
    for (const auto& s : log["sounds"])
        if (s["clip"] == "music/BgMain" && s["kind"] == "play") return s["t"].get<double>();
    return -1;
}

TEST(AdScripts, StartUpWithoutFillReachesThePressableMenuWithinSevenAndAHalfSeconds) {
    auto run = RunShippedScript("startup_no_fill");
    ASSERT_EQ(run.status, 0) << "waitfor ButtonPlaying 7.5 timed out";
    ASSERT_EQ(run.lines.size(), 2u);
    EXPECT_EQ(run.lines[0]["active"], true);
    const Json& log = run.lines[1];
    // Five failed attempts raise the ready flag; the end of the start-up, with no ad to show, starts a new chain.
    EXPECT_GE(CountAdEvents(log, "failed_to_load", "app_open"), 5);
    EXPECT_EQ(CountAdEvents(log, "shown", "app_open"), 0);
    EXPECT_GT(MenuMusicAt(log), 0);
    EXPECT_LT(MenuMusicAt(log), 7.5);
}

TEST(AdScripts, StartUpWhoseNetworkNeverReportsItsInitialisationGoesOnAfterTheWatchdog) {
    auto run = RunShippedScript("startup_init_never");
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.lines.size(), 1u);
    const Json& log = run.lines[0];
    EXPECT_EQ(CountAdEvents(log, "initialised", "sdk"), 0);
    EXPECT_NE(log["lines"].dump().find("has not reported the end of its initialisation after 7 s"), std::string::npos);
    // The controller starts 0.7 s in and waits 7 s; the bar's second half and the two fades follow.
    EXPECT_GT(MenuMusicAt(log), 7.7);
    EXPECT_LT(MenuMusicAt(log), 9.5);
}

TEST(AdScripts, AContinueBoughtByARewardedAdWatchedToItsEndGoesOn) {
    auto run = RunShippedScript("continue_by_rewarded_ad");
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.lines.size(), 4u);
    const Json& offer = run.lines[1];
    EXPECT_EQ(offer["active"], false) << "the offer closed";
    const Json& during = run.lines[2];
    EXPECT_EQ(CountAdEvents(during, "shown", "rewarded"), 1);
    EXPECT_EQ(CountAdEvents(during, "earned", "rewarded"), 1);
    EXPECT_EQ(CountAdEvents(during, "closed", "rewarded"), 1);
    EXPECT_EQ(CountAdEvents(during, "request", "rewarded"), 1) << "the next rewarded ad is requested";
    double closed = 0;
    for (const auto& e : during["ads"])
        if (e["event"] == "closed") closed = e["t"].get<double>();
    int notesAfter = 0;
    for (const auto& s : during["sounds"]) notesAfter += s.contains("note") && s["t"].get<double>() > closed;
    EXPECT_GT(notesAfter, 5) << "the game went on after the ad";
    EXPECT_FALSE(run.lines[3].contains("KEY_GEM")) << "no gem was spent";
}

TEST(AdScripts, ARewardedAdClosedEarlyPaysNothing) {
    auto run = RunShippedScript("rewarded_closed_early");
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.lines.size(), 5u);
    const bool offerUp = run.lines[1]["active"] == true, resultsUp = run.lines[2]["active"] == true;
    EXPECT_TRUE(offerUp || resultsUp) << "the game did not go on";
    const Json& log = run.lines[3];
    EXPECT_EQ(CountAdEvents(log, "shown", "rewarded"), 1);
    EXPECT_EQ(CountAdEvents(log, "closed", "rewarded"), 1);
    EXPECT_EQ(CountAdEvents(log, "earned", "rewarded"), 0);
    EXPECT_EQ(CountAdEvents(log, "request", "rewarded"), 1) << "closing requests the next one";
    for (const auto& s : log["sounds"]) EXPECT_FALSE(s.contains("note")) << "no tile was played after the ad";
}

TEST(AdScripts, AWonGamesDoubleGoldIsPaidOnce) {
    auto run = RunShippedScript("double_gold_once");
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.lines.size(), 5u);
    const std::string plus = run.lines[0]["text"].get<std::string>();
    const int gold = std::stoi(plus.substr(plus.find('+') + 1));
    ASSERT_GT(gold, 0);
    EXPECT_FALSE(run.lines[1].contains("KEY_GOLD")) << "the results pay only through the offer";
    const Json* offer = FindInDump(run.lines[2], "X2Gold");
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ((*offer)["active"], false) << "the offer is gone once paid";
    EXPECT_EQ(run.lines[3].value("KEY_GOLD", -1), 2 * gold);
    EXPECT_EQ(CountAdEvents(run.lines[4], "earned", "rewarded"), 1);
}

}  // namespace
}  // namespace kf
