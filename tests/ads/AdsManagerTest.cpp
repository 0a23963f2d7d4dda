// The ad controller against the simulated network with its thread running: load chains and their retries, the
// ready flag, rewards and their order of events, the interstitial before the results, the return to the app, and
// the start-up that the network never tells it has finished initialising.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>

#include "tests/ads/AdsFixture.h"

namespace kf::test {
namespace {

constexpr double kFrame = 1.0 / 60.0;

// --- load chains ---

struct ChainCase {
    const char* format;
    int AdsManager::*counter;
    const char* failLine;   // the controller's log line for one failure, empty where it logs none
};

const ChainCase kChains[] = {
    {"interstitial", &AdsManager::requestCount_Inter, "Interstitial ad failed to load with error: No fill."},
    {"rewarded", &AdsManager::requestCount_Reward, "Reward ad failed to load."},
    {"app_open", &AdsManager::requestCount_OpenAd, ""},
};

TEST(AdsLoadChains, FiveFailuresInARowEndEachChainAndTheBannerIsNeverRetried) {
    AdsGame g("fill=0 latency=0.1");
    g.Seconds(4);
    for (const auto& c : kChains) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(g.Count("request", c.format), 5);
        EXPECT_EQ(g.Count("failed_to_load", c.format), 5);
        EXPECT_EQ(g.m->*c.counter, 5);
        if (*c.failLine) {
            EXPECT_EQ(g.Lines(c.failLine), 5);
        }
    }
    EXPECT_EQ(g.Count("request", "banner"), 1);
    EXPECT_EQ(g.Count("failed_to_load", "banner"), 1);
    // The chains stay ended.
    g.Seconds(4);
    for (const auto& c : kChains) EXPECT_EQ(g.Count("request", c.format), 5) << c.format;
    EXPECT_EQ(g.Count("request", "banner"), 1);
}

TEST(AdsLoadChains, ALoadOnTheFifthAttemptEndsTheChainAndResetsItsCount) {
    AdsGame g("fill=0 latency=0.1");
    ASSERT_TRUE(g.Until([&] {
        for (const auto& c : kChains)
            if (g.Count("failed_to_load", c.format) < 4) return false;
        return true;
    }));
    // Every chain has failed four times in the same frames; the fifth attempts are still to come.
    std::string error;
    ASSERT_TRUE(g.net->Configure("fill=1", error)) << error;
    g.Seconds(2);
    for (const auto& c : kChains) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(g.Count("request", c.format), 5);
        EXPECT_EQ(g.Count("failed_to_load", c.format), 4);
        EXPECT_EQ(g.Count("loaded", c.format), 1);
        EXPECT_EQ(g.m->*c.counter, 0);
    }
    EXPECT_EQ(g.Lines("Interstitial ad loaded."), 1);
    EXPECT_EQ(g.Lines("Reward ad loaded."), 1);
    EXPECT_NE(g.m->appOpenAd, nullptr);
}

TEST(AdsLoadChains, InitialisationLogsThenRequestsEveryFormatInOrderWithTheKeyword) {
    AdsGame g("fill=1 latency=0.2");
    EXPECT_TRUE(g.Events().empty()) << "nothing happens before the network reports";
    ASSERT_TRUE(g.Until([&] { return g.Count("request", "banner") == 1; }));
    const auto& ev = g.Events();
    ASSERT_GE(ev.size(), 5u);
    EXPECT_EQ(ev[0].event, "initialised");
    const char* order[] = {"app_open", "rewarded", "interstitial", "banner"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ev[static_cast<size_t>(i + 1)].event, "request");
        EXPECT_EQ(ev[static_cast<size_t>(i + 1)].format, order[i]);
        EXPECT_EQ(ev[static_cast<size_t>(i + 1)].message, "piano music") << "the keyword of the product settings";
        EXPECT_GT(ev[static_cast<size_t>(i + 1)].t, ev[0].t) << "at the next frame on the main thread";
    }
    EXPECT_EQ(g.LineIndex("Initialization complete."), 0u);
    EXPECT_EQ(g.m->IDDevice, "KF-TEST-DEVICE-5F3A9C21");
}

// --- the ready flag ---

struct ReadyCase {
    const char* name;
    const char* knobs;
    const char* afterInit;   // knobs set once the network has initialised, before the first requests
    const char* cause;       // "loaded", "failed" or "timeout"
};

class AdsReadyFlag : public ::testing::TestWithParam<ReadyCase> {};

TEST_P(AdsReadyFlag, RisesOnceOnWhicheverComesFirst) {
    const ReadyCase& c = GetParam();
    AdsGame g(c.knobs);
    EXPECT_FALSE(AdsManager::isLoadDone) << "cleared by LoadData";
    if (*c.afterInit) {
        ASSERT_TRUE(g.Until([&] { return g.Count("initialised", "sdk") == 1; }));
        std::string error;
        ASSERT_TRUE(g.net->Configure(c.afterInit, error)) << error;
    }
    ASSERT_TRUE(g.Until([] { return AdsManager::isLoadDone; }, 20));
    const double raised = Time::time();
    const AdNetworkEvent* request = g.First("request", "app_open");
    ASSERT_NE(request, nullptr);
    const int loaded = g.Count("loaded", "app_open"), failed = g.Count("failed_to_load", "app_open");
    if (std::string(c.cause) == "loaded") {
        EXPECT_EQ(loaded, 1);
        EXPECT_EQ(failed, 0);
        EXPECT_NE(g.m->appOpenAd, nullptr);
        EXPECT_LT(raised, request->t + 1);
    } else if (std::string(c.cause) == "failed") {
        EXPECT_EQ(loaded, 0);
        EXPECT_EQ(failed, 5) << "the fifth failure, not an earlier one";
        EXPECT_LT(raised, request->t + 7);
    } else {
        EXPECT_EQ(loaded + failed, 0) << "nothing came back";
        EXPECT_GE(raised, request->t + 7 - 1e-6) << "not before the 7 s wait";
        EXPECT_LT(raised, request->t + 7 + 3 * kFrame);
    }
    EXPECT_EQ(g.Lines("the ad network has not reported the end of its initialisation after 7 s; start-up goes on, "
                      "and ads load once it does"),
              0);
    // Set for good: later failures and waits change nothing.
    std::string error;
    ASSERT_TRUE(g.net->Configure("fill=0 latency=0.1", error));
    g.Seconds(10);
    EXPECT_TRUE(AdsManager::isLoadDone);
}

INSTANTIATE_TEST_SUITE_P(Causes, AdsReadyFlag,
                         ::testing::Values(ReadyCase{"FirstLoad", "fill=1 latency=0.5", "", "loaded"},
                                           ReadyCase{"FifthFailure", "fill=0 latency=0.5", "", "failed"},
                                           ReadyCase{"Timeout", "fill=1 latency=0.1", "latency=30", "timeout"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AdsReadyFlag, EveryAppOpenRequestWaitsOnItsOwn) {
    // A second request 3 s after the first (a show with nothing to show) does not push the flag back to 7 s after
    // itself: the first request's wait still runs out first.
    AdsGame g("fill=1 latency=0.1");
    ASSERT_TRUE(g.Until([&] { return g.Count("initialised", "sdk") == 1; }));
    std::string error;
    ASSERT_TRUE(g.net->Configure("latency=30", error));
    g.Seconds(3);
    g.m->Show_OpenAd();   // nothing loaded yet: a second request, 3 s after the first
    g.Frames(1);
    EXPECT_EQ(g.Count("request", "app_open"), 2);
    const double first = g.First("request", "app_open")->t;
    ASSERT_TRUE(g.Until([] { return AdsManager::isLoadDone; }, 10));
    EXPECT_NEAR(Time::time(), first + 7, 3 * kFrame) << "the first request's wait, not the second's";
}

// --- the start-up whose network never reports ---

TEST(AdsInitWatchdog, ReadyAfterSevenSecondsWithoutAReportAndALateReportStillStartsTheRequests) {
    AdsGame g("init=no latency=0.1 fill=1");
    const double start = Time::time();
    g.Seconds(6.9);
    EXPECT_FALSE(AdsManager::isLoadDone);
    EXPECT_TRUE(g.Events().empty()) << "no request before initialisation";
    ASSERT_TRUE(g.Until([] { return AdsManager::isLoadDone; }, 1));
    EXPECT_NEAR(Time::time(), start + 7, 2 * kFrame);
    EXPECT_EQ(g.Lines("the ad network has not reported the end of its initialisation after 7 s; start-up goes on, "
                      "and ads load once it does"),
              1);
    EXPECT_FALSE(g.m->InitReported());

    std::string error;
    ASSERT_TRUE(g.net->Configure("init=yes", error)) << error;
    ASSERT_TRUE(g.Until([&] { return g.Count("loaded", "interstitial") == 1; }, 2));
    EXPECT_EQ(g.Lines("Initialization complete."), 1);
    EXPECT_TRUE(g.m->InitReported());
    for (const char* f : {"app_open", "rewarded", "interstitial", "banner"}) EXPECT_EQ(g.Count("request", f), 1) << f;
    EXPECT_TRUE(AdsManager::isLoadDone);
}

// --- rewards ---

struct RewardCase {
    const char* name;
    const char* earn;
    int payments;
    bool earnedBeforeClose;   // when there is an earned event
};

class AdsRewardOrder : public ::testing::TestWithParam<RewardCase> {};

TEST_P(AdsRewardOrder, PaysOnceOnTheFrameAfterTheEarnedEventWhateverTheOrder) {
    const RewardCase& c = GetParam();
    AdsGame g(std::string("fill=1 latency=0.2 watch=2 earn=") + c.earn);
    g.WaitAllLoaded();
    g.m->ShowAd_Continues();
    EXPECT_TRUE(g.m->isShowingAppOpenAd);
    ASSERT_TRUE(g.Until([&] { return g.Active("AdClose"); }, 5));
    g.Click("AdClose");
    g.Seconds(1);

    ASSERT_EQ(g.paid[3].size(), static_cast<size_t>(c.payments));
    for (int r : {0, 1, 2, 4}) EXPECT_TRUE(g.paid[static_cast<size_t>(r)].empty()) << r;
    const AdNetworkEvent* closed = g.First("closed", "rewarded");
    ASSERT_NE(closed, nullptr);
    const AdNetworkEvent* earned = g.First("earned", "rewarded");
    EXPECT_EQ(earned != nullptr, c.payments == 1);
    if (earned) {
        EXPECT_EQ(earned->t < closed->t, c.earnedBeforeClose);
        EXPECT_GT(g.paid[3][0].t, earned->t) << "paid on a frame after the earned event";
        EXPECT_LE(g.paid[3][0].t, earned->t + 2 * kFrame + 1e-9) << "on the first per-frame step after it reached the game";
        EXPECT_TRUE(g.paid[3][0].mainThread);
        EXPECT_EQ(g.Lines("User earned Reward ad reward"), 1);
    }
    EXPECT_EQ(g.Lines("Reward ad closed."), 1);
    // Closing asks for the next ad, whatever was paid.
    EXPECT_EQ(g.Count("request", "rewarded"), 2);
    EXPECT_EQ(g.Count("loaded", "rewarded"), 2);
    g.Seconds(2);
    EXPECT_EQ(g.paid[3].size(), static_cast<size_t>(c.payments)) << "exactly once";
}

INSTANTIATE_TEST_SUITE_P(Orders, AdsRewardOrder,
                         ::testing::Values(RewardCase{"EarnedThenClosed", "yes", 1, true},
                                           RewardCase{"ClosedThenEarned", "late", 1, false},
                                           RewardCase{"ClosedWithoutEarned", "no", 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A rewarded ad closed with the back key before its watch time pays nothing, whether the network would have
// reported the reward while the ad was up or just after its close.
TEST(AdsRewards, ClosedEarlyWithTheBackKeyPaysNothing) {
    for (const char* earn : {"yes", "late"}) {
        SCOPED_TRACE(earn);
        AdsGame g(std::string("fill=1 latency=0.2 watch=2 earn=") + earn);
        g.WaitAllLoaded();
        g.m->ShowAd_Continues();
        ASSERT_TRUE(g.Until([&] { return g.Active("AdCard"); }, 5));
        g.Seconds(0.5);
        EXPECT_FALSE(g.Active("AdClose")) << "the close button waits for the watch time";
        g.t->input.KeyDown(Key::Back);
        g.Seconds(3);
        EXPECT_FALSE(g.Active("AdCard"));
        EXPECT_NE(g.First("closed", "rewarded"), nullptr);
        EXPECT_EQ(g.First("earned", "rewarded"), nullptr);
        EXPECT_TRUE(g.paid[3].empty());
        EXPECT_EQ(g.Count("request", "rewarded"), 2) << "the close asks for the next ad";
    }
}

TEST(AdsRewards, ASecondRequestBeforeThePaymentReplacesTheNumber) {
    AdsGame g("fill=1 latency=0.2 watch=2");
    g.WaitAllLoaded();
    g.m->ShowAd_Continues();
    ASSERT_TRUE(g.Until([&] { return g.Active("AdCard"); }, 1));
    // While the first ad plays, another screen asks for its own reward: the one ad on screen cannot be shown
    // again, but the number it will pay is now the second one.
    g.m->ShowAd_x2CoinEG();
    EXPECT_EQ(g.m->idReward, 4);
    ASSERT_TRUE(g.Until([&] { return g.Active("AdClose"); }, 5));
    g.Click("AdClose");
    g.Seconds(1);
    EXPECT_EQ(g.Count("failed_to_show", "rewarded"), 1);
    EXPECT_EQ(g.Lines("Reward ad failed to show"), 1);
    EXPECT_TRUE(g.paid[3].empty());
    EXPECT_EQ(g.paid[4].size(), 1u);
}

TEST(AdsRewards, TheLevelRowThatAskedIsTheOneUnlockedAndNumbersOutsideTheTablePayNothing) {
    AdsGame g("fill=1 latency=0.2 watch=1");
    g.WaitAllLoaded();
    int rowA = 0, rowB = 0;
    g.m->ShowAd_Level([&] { ++rowA; });
    g.m->ShowAd_Level([&] { ++rowB; });   // a later row replaces the earlier one before the reward is paid
    ASSERT_TRUE(g.Until([&] { return g.Active("AdClose"); }, 3));
    g.Click("AdClose");
    g.Seconds(0.5);
    EXPECT_EQ(rowA, 0);
    EXPECT_EQ(rowB, 1);

    ASSERT_TRUE(g.Until([&] { return g.m->rewardedAd->IsLoaded(); }, 2));
    g.m->ShowAd(7);
    ASSERT_TRUE(g.Until([&] { return g.Active("AdClose"); }, 3));
    g.Click("AdClose");
    g.Seconds(0.5);
    EXPECT_EQ(g.Lines("User earned Reward ad reward"), 2) << "earned, and nothing to pay for 7";
    for (const auto& p : g.paid) EXPECT_TRUE(p.empty());
    EXPECT_EQ(rowB, 1);
}

// --- the interstitial before the results ---

TEST(AdsInterstitial, AfterFiveFailedLoadsTheResultsFollowOnTheNextFrameAndANewChainStarts) {
    AdsGame g("fill=0 latency=0.1");
    ASSERT_TRUE(g.Until([&] { return g.Count("failed_to_load", "interstitial") == 5; }));
    g.Seconds(1);
    ASSERT_EQ(g.Count("request", "interstitial"), 5) << "the chain has ended";

    const uint64_t asked = Time::frameCount();
    g.m->Show_Inter();
    EXPECT_TRUE(g.results.empty()) << "not from inside the call";
    EXPECT_EQ(g.m->requestCount_Inter, 0);
    EXPECT_FALSE(g.m->isShowingAppOpenAd) << "nothing was put on screen";
    g.Frames(1);
    ASSERT_EQ(g.results.size(), 1u);
    EXPECT_EQ(g.results[0].frame, asked + 1);
    EXPECT_TRUE(g.results[0].mainThread);
    EXPECT_FALSE(g.Active("AdCard"));
    ASSERT_TRUE(g.Until([&] { return g.Count("failed_to_load", "interstitial") == 10; }));
    g.Seconds(1);
    EXPECT_EQ(g.Count("request", "interstitial"), 10) << "a whole new chain of five";
    EXPECT_EQ(g.results.size(), 1u);
}

TEST(AdsInterstitial, ALoadedOneIsShownAndTheResultsFollowItsClose) {
    AdsGame g("fill=1 latency=0.2");
    g.WaitAllLoaded();
    g.m->Show_Inter();
    EXPECT_TRUE(g.m->isShowingAppOpenAd);
    ASSERT_TRUE(g.Until([&] { return g.Active("AdClose"); }, 1)) << "the close button shows at once";
    EXPECT_EQ(g.Text("AdFormat"), "Interstitial ad");
    g.Seconds(1);
    EXPECT_TRUE(g.results.empty()) << "the results wait for the close";
    g.Click("AdClose");
    ASSERT_TRUE(g.Until([&] { return !g.results.empty(); }, 1));
    EXPECT_EQ(g.Lines("Interstitial ad closed."), 1);
    EXPECT_GT(g.results[0].t, g.First("closed", "interstitial")->t);
    ASSERT_TRUE(g.Until([&] { return g.Count("loaded", "interstitial") == 2; }, 1)) << "the next one is requested";
    EXPECT_EQ(g.results.size(), 1u);
}

// --- the return to the app ---

struct ReturnCase {
    const char* name;
    const char* what;   // "interstitial", "rewarded" or "trip"
    bool appOpenShown;
};

class AdsFocusReturn : public ::testing::TestWithParam<ReturnCase> {};

TEST_P(AdsFocusReturn, OnlyAPlainTripAwayShowsTheAppOpenAd) {
    const ReturnCase& c = GetParam();
    AdsGame g("fill=1 latency=0.2 watch=1");
    g.WaitAllLoaded();
    ASSERT_TRUE(g.m->IsAdAvailable());
    const std::string what = c.what;
    if (what == "trip") {
        g.TripAway();
        g.Frames(6);
    } else {
        if (what == "interstitial") g.m->Show_Inter();
        else g.m->ShowAd_CoinMenu();
        ASSERT_TRUE(g.Until([&] { return g.Active("AdClose"); }, 3));
        g.Click("AdClose");
        g.Frames(6);
        // The ad took the focus while it was up and gave it back: every component heard both.
        EXPECT_EQ(g.probe->seen, (std::vector<bool>{false, true}));
    }
    EXPECT_EQ(g.Count("shown", "app_open"), c.appOpenShown ? 1 : 0);
    EXPECT_EQ(g.Active("AdCard"), c.appOpenShown);
    EXPECT_EQ(g.m->isShowingAppOpenAd, c.appOpenShown) << "set by the app-open ad, else cleared by the regained focus";
    if (c.appOpenShown) {
        EXPECT_EQ(g.Text("AdFormat"), "App-open ad");
    }
}

INSTANTIATE_TEST_SUITE_P(Returns, AdsFocusReturn,
                         ::testing::Values(ReturnCase{"AfterAnInterstitial", "interstitial", false},
                                           ReturnCase{"AfterARewardedAd", "rewarded", false},
                                           ReturnCase{"AfterATripAway", "trip", true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct OrderCase {
    const char* name;
    const char* appstate;
    bool focusFirst;
};

class AdsReturnOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(AdsReturnOrder, BothHandlersRunAndOneAppOpenAdShows) {
    const OrderCase& c = GetParam();
    AdsGame g(std::string("fill=1 latency=0.2 appstate=") + c.appstate);
    g.WaitAllLoaded();
    const int requestsBefore = g.Count("request", "app_open");
    g.TripAway();
    ASSERT_TRUE(g.Until([&] { return g.Lines("App State is Foreground") == 1 && g.Lines("probe: focus gained") == 1; }, 1));
    g.Frames(4);
    const size_t state = g.LineIndex("App State is Foreground");
    const size_t focus = g.LineIndex("probe: focus gained");
    EXPECT_EQ(focus < state, c.focusFirst);
    EXPECT_EQ(g.Count("shown", "app_open"), 1) << "one ad for one return";
    ASSERT_TRUE(g.Active("AdCard"));
    if (c.focusFirst) {
        // The focus showed the ad; the app state then found it showing and only asked for the next one.
        EXPECT_TRUE(g.m->isShowingAppOpenAd);
        EXPECT_EQ(g.Count("request", "app_open"), requestsBefore + 1);
    } else {
        // The app state showed the ad; the focus that followed cleared the flag.
        EXPECT_FALSE(g.m->isShowingAppOpenAd);
        EXPECT_EQ(g.Count("request", "app_open"), requestsBefore);
    }
    g.Click("AdClose");
    g.Frames(4);
    EXPECT_EQ(g.Count("dismissed", "app_open"), 1);
    EXPECT_GT(g.Count("request", "app_open"), requestsBefore) << "a dismissed ad asks for the next";
}

INSTANTIATE_TEST_SUITE_P(Orders, AdsReturnOrder,
                         ::testing::Values(OrderCase{"FocusFirst", "after", true}, OrderCase{"AppStateFirst", "before", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AdsAppOpen, AnAdThatFailsToPresentIsDroppedAndANewOneRequested) {
    AdsGame g("fill=1 latency=0.2");
    g.WaitAllLoaded();
    // An interstitial is on screen when the app-open ad is asked for, as if a regained focus had cleared the flag
    // while it was still up: the app-open ad cannot present.
    g.m->Show_Inter();
    g.Frames(3);
    g.m->isShowingAppOpenAd = false;
    const int requests = g.Count("request", "app_open");
    g.m->Show_OpenAd();
    ASSERT_TRUE(g.Until([&] { return g.Count("failed_to_present", "app_open") == 1; }, 1));
    g.Frames(2);
    EXPECT_EQ(g.m->appOpenAd, nullptr);
    EXPECT_FALSE(g.m->isShowingAppOpenAd);
    EXPECT_EQ(g.m->requestCount_OpenAd, 0);
    EXPECT_EQ(g.Count("request", "app_open"), requests + 1);
}

TEST(AdsInspector, ReportsWhetherItOpened) {
    AdsGame g("fill=1 latency=0.2", false);
    g.m->OpenAdInspector();   // before initialisation
    g.Seconds(0.5);
    EXPECT_EQ(g.Lines("ad Inspector failed to open with error: The ad inspector needs the SDK to finish initialising."), 1);
    g.m->LoadData();
    ASSERT_TRUE(g.Until([&] { return g.m->InitReported(); }, 1));
    g.m->OpenAdInspector();
    g.Seconds(0.5);
    EXPECT_EQ(g.Lines("Ad Inspector opened successfully."), 1);
}

// --- lifetime ---

TEST(AdsLifetime, TearingTheGameDownStopsTheNetworksThreadWithLoadsInFlight) {
    std::shared_ptr<AdNetwork> kept;
    {
        AdsGame g("fill=1 latency=2");
        ASSERT_TRUE(g.Until([&] { return g.Count("request", "banner") == 1; }, 3));
        EXPECT_EQ(g.Count("loaded", "banner"), 0) << "still on its way";
        kept = g.m->network;
        EXPECT_TRUE(static_cast<SimulatedAdNetwork&>(*kept).Running());
    }
    // The loads were still on their way; nothing they held is reached any more.
    auto& net = static_cast<SimulatedAdNetwork&>(*kept);
    EXPECT_FALSE(net.Running());
    EXPECT_EQ(AdsManager::instance, nullptr);
    EXPECT_FALSE(AdsManager::isLoadDone);
    net.Frame(100, nullptr);   // does nothing once stopped
    EXPECT_TRUE(net.TakeEvents().empty());
}

TEST(AdsLifetime, ManyGamesInOneProcessEachStartClean) {
    for (int i = 0; i < 5; ++i) {
        AdsGame g("fill=1 latency=0.1");
        EXPECT_FALSE(AdsManager::isLoadDone) << "game " << i;
        ASSERT_TRUE(g.Until([] { return AdsManager::isLoadDone; }, 2)) << "game " << i;
        EXPECT_EQ(AdsManager::instance, g.m);
    }
}

}  // namespace
}  // namespace kf::test
