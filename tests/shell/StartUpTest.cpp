// The start-up and the screen transitions on the real game: the loading bar and its label, the catalogue load after
// the ad controller is ready, and the screens, overlay and music at the end of each transition.
#include <gtest/gtest.h>

#include "catalogue/DataManager.h"
#include "gameplay/GamePlayManager.h"
#include "platform/UI.h"
#include "shell/LOADOPEN.h"
#include "shell/Loader.h"
#include "shell/MusicManager.h"
#include "support/GameFixture.h"

namespace kf {
namespace {

using test::ChartJson;
using test::GameScenario;
using test::Opening;
using test::PlainTiles;

TEST(StartUp, TheLabelRoundsAnExactHalfToTheEvenNeighbour) {
    const std::pair<float, const char*> cases[] = {
        {0.f, "Loading: 0%"},     {0.125f, "Loading: 12%"}, {0.375f, "Loading: 38%"},
        {0.5f, "Loading: 50%"},   {0.625f, "Loading: 62%"}, {0.994f, "Loading: 99%"},
        {1.f, "Loading: 100%"},
    };
    for (auto [fill, text] : cases) EXPECT_EQ(LOADOPEN::LabelFor(fill), text) << fill;
}

// The start-up, frame by frame: the label follows the bar, "Complete!" replaces 100 % in the frame the bar fills,
// and the loading screen then fades out and is gone, with the menu revealed.
TEST(StartUp, TheBarFillsInTwoHalvesAndTheMenuIsRevealed) {
    GameScenario g(ChartJson(PlainTiles(9)), RuntimePlatform::Android, {}, Opening::Boot);
    Image* bar = nullptr;
    Label* label = nullptr;
    bool sawHalf = false, sawComplete = false;
    for (int f = 0; f < 60 * 12; ++f) {
        g.Frames(1);
        if (!g.E().Find("LOADOPEN")) {
            if (bar) break;   // it was there and is gone
            continue;         // the main scene is not built yet
        }
        bar = g.E().Find("BarLoadOnGame")->GetComponent<Image>();
        label = g.E().Find("txtLoading")->GetComponent<Label>();
        if (bar->fillAmount == 0.5f) sawHalf = true;
        if (bar->fillAmount < 1.f) {
            EXPECT_EQ(label->text(), LOADOPEN::LabelFor(bar->fillAmount)) << "frame " << f;
        } else {
            EXPECT_EQ(label->text(), "Complete!") << "frame " << f;
            sawComplete = true;
        }
        EXPECT_FALSE(g.E().Find("MENUGAME")->ActiveInHierarchy() && !g.E().Find("Loader")->activeSelf())
            << "the menu is never shown uncovered during the start-up";
    }
    EXPECT_TRUE(sawHalf);
    EXPECT_TRUE(sawComplete);
    EXPECT_EQ(g.E().Find("LOADOPEN"), nullptr) << "the loading screen destroys itself";
    EXPECT_TRUE(g.WaitUntilPressable("ButtonPlaying", 1));
    EXPECT_FALSE(g.E().Find("Loader")->activeSelf());
    EXPECT_EQ(g.E().app.targetFrameRate, 60);
}

TEST(StartUp, TheCatalogueIsLoadedOnlyOnceTheAdControllerIsReady) {
    GameScenario g(ChartJson(PlainTiles(9)), RuntimePlatform::Android, {}, Opening::Boot);
    LOADOPEN* loading = nullptr;
    for (int f = 0; f < 60 && !loading; ++f) {
        if (GameObject* o = g.E().Find("LOADOPEN")) loading = o->GetComponent<LOADOPEN>();
        if (!loading) g.Frames(1);
    }
    ASSERT_NE(loading, nullptr);
    int started = 0;
    bool ready = false;
    loading->hooks.LoadData = [&] { ++started; };
    loading->hooks.isLoadDone = [&] { return ready; };
    loading->hooks.Show_OpenAd = [] {};
    Image* bar = g.E().Find("BarLoadOnGame")->GetComponent<Image>();
    g.Seconds(0.45);
    EXPECT_EQ(started, 0) << "the controller starts when the bar is half full";
    g.Seconds(3);
    EXPECT_EQ(started, 1);
    EXPECT_FLOAT_EQ(bar->fillAmount, 0.5f) << "the bar waits at half";
    EXPECT_FALSE(g.E().Find("MENUGAME")->activeSelf());
    EXPECT_TRUE(DataManager::instance->lstID_All.empty()) << "no catalogue before the controller is ready";
    ready = true;
    g.Frames(1);
    EXPECT_TRUE(g.E().Find("MENUGAME")->activeSelf()) << "the catalogue load activates the menu";
    EXPECT_FALSE(DataManager::instance->lstID_All.empty());
    EXPECT_LT(bar->fillAmount, 1.f) << "the lists are filled before the bar reaches 100 %";
    EXPECT_TRUE(g.WaitUntilPressable("ButtonPlaying", 2));
}

// Which screen roots are up, and whether the overlay and the menu music are, once a transition has ended.
struct Screens {
    bool menu, play, results, gold, music;
};

void ExpectScreens(GameScenario& g, Screens want, const std::string& when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(g.E().Find("MENUGAME")->activeSelf(), want.menu);
    EXPECT_EQ(g.E().Find("GamePlayManager")->activeSelf(), want.play);
    EXPECT_EQ(g.E().Find("SceneEndGame")->activeSelf(), want.results);
    EXPECT_EQ(g.E().Find("CurrencyData")->activeSelf(), want.gold);
    GameObject* overlay = g.E().Find("Loader");
    EXPECT_FALSE(overlay->activeSelf()) << "a transition ends with its overlay hidden";
    EXPECT_FLOAT_EQ(overlay->GetComponent<Image>()->color.a, 0.f);
    AudioSource* music = MusicManager::instance->aSource;
    EXPECT_EQ(music->isPlaying() && music->loop && music->clip == MusicManager::instance->BgMain, want.music);
}

// A game of plain tiles missed at once; its continue offer declined, so the results open.
void LoseToTheResults(GameScenario& g) {
    g.Play();
    for (int f = 0; f < 60 * 8 && !g.E().Find("SceneContinues", true); ++f) g.Frames(1);
    ASSERT_NE(g.E().Find("SceneContinues", true), nullptr);
    g.Seconds(0.5);
    g.Click("ButtonClose");
    ASSERT_TRUE(g.WaitUntilPressable("Replay", 6));
}

TEST(Transitions, EachEndsWithItsScreensOverlayAndMusic) {
    GameScenario g(ChartJson(PlainTiles(9)), RuntimePlatform::Android, {}, Opening::Menu);
    g.Seconds(0.6);
    ExpectScreens(g, {true, false, false, true, true}, "after the start-up");

    g.Click("ButtonPlaying");
    g.Seconds(0.2);
    EXPECT_TRUE(g.E().Find("Loader")->activeSelf());
    ASSERT_TRUE(g.WaitUntilPressable("ButtonOriginal", 2));
    g.Seconds(1.1);   // the music fades out over a second
    ExpectScreens(g, {false, true, false, false, false}, "menu to play");

    g.Click("ButtonBack");
    ASSERT_TRUE(g.WaitUntilPressable("ButtonPlaying", 1));
    ExpectScreens(g, {true, false, false, true, true}, "mode choice back to the menu");

    g.Click("ButtonPlaying");
    ASSERT_TRUE(g.WaitUntilPressable("ButtonOriginal", 2));
    LoseToTheResults(g);
    g.Click("Replay");
    ASSERT_TRUE(g.WaitUntilPressable("ButtonOriginal", 2));
    g.Seconds(0.5);
    ExpectScreens(g, {false, true, false, false, false}, "results to a replay");

    LoseToTheResults(g);
    g.Click("Home");
    // The first return from the results opens the rate prompt over the menu.
    ASSERT_TRUE(g.WaitUntilPressable("ButtonLater", 1));
    g.Click("ButtonLater");
    ASSERT_TRUE(g.WaitUntilPressable("ButtonPlaying", 1));
    ExpectScreens(g, {true, false, false, true, true}, "results to the menu");
    EXPECT_EQ(g.E().store.GetInt("KEY_RATE_COUNT") + g.E().store.GetInt("KEY_RATE_SHOW"), 2)
        << "the return from the results counted once for the rate prompt (the first return opens it)";
}

TEST(Transitions, ARestartNeverReportedReadyLeavesTheOverlayOpaque) {
    GameScenario g(ChartJson(PlainTiles(9)));
    LoseToTheResults(g);
    bool ready = false;
    Loader::instance->hooks.isLoadDone = [&] { return ready; };
    g.Click("Replay");
    g.Seconds(2);
    GameObject* overlay = g.E().Find("Loader");
    EXPECT_TRUE(overlay->activeSelf());
    EXPECT_FLOAT_EQ(overlay->GetComponent<Image>()->color.a, 1.f);
    EXPECT_FALSE(g.E().Find("SceneEndGame")->activeSelf());
    ready = true;
    ASSERT_TRUE(g.WaitUntilPressable("ButtonOriginal", 1)) << "the wait goes on frame by frame";
}

}  // namespace
}  // namespace kf
