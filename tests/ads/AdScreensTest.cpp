// What the simulated network draws: the sponsored card over every screen (its count-down, its close button, the taps
// it keeps from the screens under it) and the banner strip at the bottom of the safe area.
#include <gtest/gtest.h>

#include "app/UiBuild.h"
#include "tests/ads/AdsFixture.h"

namespace kf::test {
namespace {

// Drives the ad card and the banner through AdsGame and reads back by object name what is on
// screen. Each test sets the network with a knob string, asks the controller for an ad, steps
// frames until a state is reached and then checks texts, visibility or payouts. Times are measured
// from the network's own events, with a slack of whole frames because the game state is only
// looked at between frames.
constexpr double kFrame = 1.0 / 60.0;

TEST(AdCard, ARewardedCardCountsDownThenOffersItsClose) {
    AdsGame g("fill=1 latency=0.2 watch=3");
    g.WaitAllLoaded();
    g.m->ShowAd_Item();
    ASSERT_TRUE(g.Until([&] { return g.Active("AdCard"); }, 1));
    // The time is copied at once: First points into the fixture's event list, which may move when
    // later events are added.
    const double shown = g.First("shown", "rewarded")->t;
    EXPECT_EQ(g.Text("AdTitle"), "Simulated ad");
    EXPECT_EQ(g.Text("Sponsored"), "Sponsored");
    EXPECT_EQ(g.Text("AdFormat"), "Rewarded video");
    EXPECT_EQ(g.Text("AdUnit"), "Test ad unit kf-sim-7734/rewarded/rewards-01");
    EXPECT_FALSE(g.Active("AdClose"));
    EXPECT_EQ(g.Text("AdCountdown"), "Reward in 3 s");
    // Just past the first full second, so the check does not sit on the moment the text changes.
    ASSERT_TRUE(g.Until([&] { return Time::time() > shown + 1.01; }, 2));
    EXPECT_EQ(g.Text("AdCountdown"), "Reward in 2 s");
    EXPECT_FALSE(g.Active("AdClose"));

    ASSERT_TRUE(g.Until([&] { return g.Active("AdClose"); }, 3));
    EXPECT_GE(Time::time(), shown + 3 - 1e-6) << "not before the watch time";
    EXPECT_LT(Time::time(), shown + 3 + 2 * kFrame);
    // The granted text may come a little after the close button, so it gets 0.2 s of its own.
    ASSERT_TRUE(g.Until([&] { return g.Text("AdCountdown") == "Reward granted"; }, 0.2));
    g.Click("AdClose");
    EXPECT_FALSE(g.Active("AdCard"));
    // ShowAd_Item pays through slot 2, where the fixture records each call.
    EXPECT_EQ(g.paid[2].size(), 1u);
}

TEST(AdCard, WithoutTheRewardTheCardStillClosesAfterTheWatchTime) {
    // With earn=no the network never reports a reward, so the card must end on the other text and
    // slot 1 must stay empty.
    AdsGame g("fill=1 latency=0.2 watch=1 earn=no");
    g.WaitAllLoaded();
    g.m->ShowAd_CoinMenu();
    ASSERT_TRUE(g.Until([&] { return g.Active("AdClose"); }, 3));
    g.Frames(3);
    EXPECT_EQ(g.Text("AdCountdown"), "You can close the ad");
    g.Click("AdClose");
    g.Seconds(0.5);
    EXPECT_FALSE(g.Active("AdCard"));
    EXPECT_TRUE(g.paid[1].empty());
}

TEST(AdCard, DrawsAboveScreensMadeAfterItAndKeepsTheirTaps) {
    AdsGame g("fill=1 latency=0.2");
    // A screen built after the ads, with one button over the whole canvas.
    GameObject* later = g.t->CreateRoot("LaterScreen", false);
    later->AddComponent<Canvas>()->matchWidthOrHeight = 1.f;
    int clicks = 0;
    GameObject* button = ui::Fill(later, "Everything");
    ui::Picture(button, {}, Color::White(), true);
    button->AddComponent<Button>()->onClick = [&] { ++clicks; };
    later->SetActive(true);
    const Vector2 centre{540, 960};
    g.Tap(centre);
    // Proves that the button gets taps while no ad is up; without this, an unchanged count further
    // down would prove nothing.
    ASSERT_EQ(clicks, 1);

    g.WaitAllLoaded();
    g.m->Show_Inter();
    ASSERT_TRUE(g.Until([&] { return g.Active("AdCard"); }, 1));
    EXPECT_EQ(g.t->Root().Children().back()->name, "AdCanvas") << "raised above every screen";
    Graphic* top = g.t->events.RaycastTop(centre);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->gameObject->name, "AdCard");
    g.Tap(centre);
    EXPECT_EQ(clicks, 1) << "the card took the tap";

    g.Click("AdClose");
    g.Frames(2);
    g.Tap(centre);
    // Exactly 2: the button works again, and the tap the card took is not delivered late.
    EXPECT_EQ(clicks, 2);
}

TEST(AdBanner, ShowsOnceLoadedOnTheBottomEdgeOfTheSafeArea) {
    // The false holds LoadData back, so the banner is requested only after the screen has been
    // set.
    AdsGame g("fill=1 latency=0.5", false);
    g.m->Show_Banner();   // no banner yet: nothing happens
    EXPECT_EQ(g.m->bannerView, nullptr);
    // A screen with a 90-pixel strip at the bottom kept clear by the system.
    g.t->SetScreen({1080, 1920}, {0, 60, 1080, 1770});
    g.m->LoadData();
    ASSERT_TRUE(g.Until([&] { return g.Count("request", "banner") == 1; }, 2));
    g.m->Show_Banner();
    g.Frames(2);
    EXPECT_FALSE(g.Active("Banner")) << "not before it has loaded";
    ASSERT_TRUE(g.Until([&] { return g.Active("Banner"); }, 1));
    EXPECT_GE(Time::time(), g.First("loaded", "banner")->t);
    GameObject* banner = g.t->Find("Banner");
    // The safe area starts at 60 and is 1770 high, so it ends at 1830, 90 short of 1920.
    EXPECT_NEAR(banner->AnchoredPosition().y, 90.f / 1.5f, 1e-3) << "90 pixels are 60 canvas units on this screen";
    EXPECT_EQ(banner->rect.anchorMin.y, 0.f);
    EXPECT_EQ(g.Text("BannerText"), "Simulated banner ad");
    g.m->Hide_Banner();
    EXPECT_FALSE(g.Active("Banner"));
    g.m->Show_Banner();
    // No frame is stepped in between: a loaded banner must come back within the call itself.
    EXPECT_TRUE(g.Active("Banner"));
}

TEST(AdBanner, AFailedBannerNeverShowsAndIsNotRequestedAgain) {
    AdsGame g("fill=0 latency=0.2");
    ASSERT_TRUE(g.Until([&] { return g.Count("failed_to_load", "banner") == 1; }, 2));
    g.m->Show_Banner();
    // Far longer than the 0.2 s latency, so a retry would show in the request count.
    g.Seconds(3);
    EXPECT_FALSE(g.Active("Banner"));
    EXPECT_EQ(g.Count("request", "banner"), 1);
}

TEST(AdBanner, HiddenAtOnceAfterItsRequestUntilAScreenShowsIt) {
    AdsGame g("fill=1 latency=0.2");
    ASSERT_TRUE(g.Until([&] { return g.Count("loaded", "banner") == 1; }, 2));
    // No Show_Banner call is made here; the wait gives a banner that shows itself time to appear.
    g.Seconds(1);
    EXPECT_FALSE(g.Active("Banner"));
}

}  // namespace
}  // namespace kf::test
