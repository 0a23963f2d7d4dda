// The banner ad through a whole session on a network that fills: hidden in the menu and during a game, shown on
// the revealed mode choice (also after a replay), on the results and over an opened popup; hidden again by the back
// button of the mode choice, the count-down's end, Replay, Home and the popup's close.
#include <gtest/gtest.h>

#include "support/GameFixture.h"

namespace kf {
namespace {

using test::ChartJson;
using test::GameScenario;
using test::Opening;
using test::PlainTiles;

struct Session {
    GameScenario g{ChartJson(PlainTiles(9)), RuntimePlatform::Android, {}, Opening::Boot, "fill=1 latency=0.05 watch=1"};

    bool Banner() {
        GameObject* b = g.E().Find("Banner");
        return b && b->ActiveInHierarchy();
    }
    // Closes a full-screen ad if one comes up within `seconds`.
    void CloseAnyAd(double seconds) {
        if (g.WaitUntilPressable("AdClose", seconds)) g.Click("AdClose");
    }
    // A game missed at once with its continue offer declined, up to the results' buttons.
    void LoseToTheResults() {
        g.Click("ButtonOriginal");
        ASSERT_TRUE(g.WaitUntilPressable("ButtonClose", 8));
        g.Click("ButtonClose");
        CloseAnyAd(1);   // every second declined offer has an interstitial first
        ASSERT_TRUE(g.WaitUntilPressable("Replay", 6));
    }
};

TEST(BannerPlaces, ShownAndHiddenWhereTheScreensSay) {
    Session s;
    auto& g = s.g;
    s.CloseAnyAd(10);   // the app-open ad at the end of the start-up
    ASSERT_TRUE(g.WaitUntilPressable("ButtonPlaying", 3));
    g.Seconds(0.5);
    EXPECT_FALSE(s.Banner()) << "the menu";

    g.Click("ButtonPlaying");
    ASSERT_TRUE(g.WaitUntilPressable("ButtonOriginal", 2));
    EXPECT_TRUE(s.Banner()) << "the revealed mode choice";
    g.Click("ButtonBack");
    EXPECT_FALSE(s.Banner()) << "backing out of the mode choice hides it at once";
    ASSERT_TRUE(g.WaitUntilPressable("ButtonPlaying", 2));
    EXPECT_FALSE(s.Banner());

    g.Click("ButtonPlaying");
    ASSERT_TRUE(g.WaitUntilPressable("ButtonOriginal", 2));
    g.Click("ButtonOriginal");
    g.Seconds(2.3);
    EXPECT_TRUE(s.Banner()) << "up during the count-down";
    g.Seconds(0.2);
    EXPECT_FALSE(s.Banner()) << "hidden when the tiles start";

    ASSERT_TRUE(g.WaitUntilPressable("ButtonClose", 8));
    EXPECT_FALSE(s.Banner()) << "the continue offer";
    g.Click("ButtonClose");
    s.CloseAnyAd(1);
    ASSERT_TRUE(g.WaitUntilPressable("Replay", 6));
    EXPECT_TRUE(s.Banner()) << "the results";
    g.Click("Replay");
    EXPECT_FALSE(s.Banner()) << "Replay hides it";
    ASSERT_TRUE(g.WaitUntilPressable("ButtonOriginal", 2));
    EXPECT_TRUE(s.Banner()) << "shown again after the restart";

    s.LoseToTheResults();
    EXPECT_TRUE(s.Banner());
    g.Click("Home");
    EXPECT_FALSE(s.Banner()) << "Home hides it";
    // The first return from the results opens the rate prompt: a popup, with the banner once it has opened.
    ASSERT_TRUE(g.WaitUntilPressable("ButtonLater", 2));
    g.Seconds(0.2);
    EXPECT_TRUE(s.Banner()) << "over the opened popup";
    g.Click("ButtonLater");
    EXPECT_FALSE(s.Banner()) << "closing the popup hides it";
    ASSERT_TRUE(g.WaitUntilPressable("ButtonPlaying", 2));
    EXPECT_FALSE(s.Banner()) << "the menu again";
}

}  // namespace
}  // namespace kf
