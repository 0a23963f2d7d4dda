// The keyboard on the menu and the screens around a game, on the headless backend: the lane keys changed on the
// settings page and kept for the next run, Enter and Space on the mode choice, Escape closing what is on top, and
// the arrows' focus on the level list with Enter playing (or unlocking) the focused row.
#include <gtest/gtest.h>

#include <functional>

#include "ads/AdsManager.h"
#include "catalogue/DataManager.h"
#include "gameplay/GamePlayManager.h"
#include "gameplay/InfoNode.h"
#include "gameplay/KeyboardLanes.h"
#include "gameplay/PlayManager.h"
#include "gameplay/SpawnNode.h"
#include "menu/ListFocus.h"
#include "menu/MenuFixture.h"
#include "menu/ModeGame.h"
#include "menu/SettingManager.h"
#include "support/TempDir.h"

namespace kf {
namespace {

using test::MenuGame;
using test::MenuScenario;

using test::Tap;

std::string SlotText(MenuGame& g, int slot) {
    return g.E().Find("PageSettings")->GetComponent<SettingManager>()->lstKeySlots.at(static_cast<size_t>(slot))->text();
}

LaneKeys Keys() { return KeyboardLanes::instance->keys; }

struct KeysPanel : ::testing::Test {
    MenuScenario g;
    void SetUp() override {
        g.Click("ButtonMenuBottom2");
        ASSERT_TRUE(g.WaitUntilPressable("Button_Keys", 1));
        EXPECT_EQ(g.E().Find("txtKeys")->GetComponent<Label>()->text(),
                  "D F J K or \xE2\x86\x90 \xE2\x86\x93 \xE2\x86\x91 \xE2\x86\x92 play the four lanes");
        g.Click("Button_Keys");
        ASSERT_TRUE(g.WaitUntilPressable("KeySlot0", 1));
    }
};

TEST_F(KeysPanel, ATappedSlotTakesTheNextKeyAndAKeyInUseSwaps) {
    LaneKeys expected = LaneKeys::Defaults();
    g.Click("KeySlot0");   // lane 1, first key
    EXPECT_EQ(SlotText(g, 0), "...");
    Tap(g, Key::A);
    expected.keys[0][0] = Key::A;
    EXPECT_TRUE(Keys() == expected);
    EXPECT_EQ(SlotText(g, 0), "A");
    EXPECT_EQ(g.E().store.GetInt("KEY_LANE0_KEY0"), static_cast<int32_t>(Key::A)) << "stored at once";

    g.Click("KeySlot5");   // lane 3, second key (Up) takes A, which lane 1 had: lane 1 takes Up
    Tap(g, Key::A);
    expected.keys[2][1] = Key::A;
    expected.keys[0][0] = Key::Up;
    EXPECT_TRUE(Keys() == expected);
    EXPECT_EQ(SlotText(g, 0), "\xE2\x86\x91");
    EXPECT_EQ(SlotText(g, 5), "A");
    for (int lane = 0; lane < 4; ++lane)
        for (int set = 0; set < 2; ++set)
            EXPECT_EQ(g.E().store.GetInt(LaneKeys::StoreKey(lane, set)), static_cast<int32_t>(expected.Get(lane, set)));
    EXPECT_EQ(g.E().Find("txtKeys")->GetComponent<Label>()->text(),
              "\xE2\x86\x91 F J K or \xE2\x86\x90 \xE2\x86\x93 A \xE2\x86\x92 play the four lanes");
}

TEST_F(KeysPanel, EscapeCancelsTheWaitThenClosesThePanelThenThePage) {
    g.Click("KeySlot3");
    // Space and Return keep their meaning: the slot goes on waiting.
    Tap(g, Key::Space);
    Tap(g, Key::Return);
    EXPECT_EQ(SlotText(g, 3), "...");
    Tap(g, Key::Escape);
    EXPECT_TRUE(Keys() == LaneKeys::Defaults()) << "cancelled";
    EXPECT_EQ(SlotText(g, 3), "\xE2\x86\x93");
    EXPECT_TRUE(g.Active("PanelKeys")) << "the same press does not close the panel too";
    Tap(g, Key::D);
    EXPECT_TRUE(Keys() == LaneKeys::Defaults()) << "no slot waits any more";
    Tap(g, Key::Escape);
    EXPECT_FALSE(g.Active("PanelKeys"));
    EXPECT_EQ(g.menu->idMenuBoted, 2) << "one press, one thing closed";
    Tap(g, Key::Escape);
    EXPECT_EQ(g.menu->idMenuBoted, 0) << "the settings page backs out to the songs";
}

TEST_F(KeysPanel, ResetKeysBringsBackTheDefaults) {
    g.Click("KeySlot7");
    Tap(g, Key::L);
    ASSERT_EQ(Keys().Get(3, 1), Key::L);
    g.Click("ButtonResetKeys");
    EXPECT_TRUE(Keys() == LaneKeys::Defaults());
    EXPECT_EQ(SlotText(g, 7), "\xE2\x86\x92");
    EXPECT_EQ(g.E().store.GetInt("KEY_LANE3_KEY1"), static_cast<int32_t>(Key::Right));
}

// A key changed in one run plays its lane in the next, on the same store file; the key it replaced plays nothing.
TEST(KeysStored, ARemappedKeyIsReadAtTheNextStartAndPlaysItsLane) {
    test::TempDir dir;
    test::MenuAssets assets(test::MenuCatalogue());
    {
        SqliteStore store(dir.path / "progress.db");
        MenuGame g(assets.root, {}, &store);
        g.Click("ButtonMenuBottom2");
        g.Click("Button_Keys");
        g.Click("KeySlot4");   // lane 3, first key: J
        Tap(g, Key::Q);
        ASSERT_EQ(Keys().Get(2, 0), Key::Q);
    }
    SqliteStore store(dir.path / "progress.db");
    MenuGame g(assets.root, {}, &store);
    EXPECT_EQ(Keys().Get(2, 0), Key::Q);
    g.Click("ButtonPlaying");
    ASSERT_TRUE(g.WaitUntilPressable("ButtonOriginal", 2));
    g.Click("ButtonOriginal");
    g.Seconds(2.45);
    ASSERT_TRUE(PlayManager::isActiveTouch);
    // The first tile of a game is in the third lane.
    InfoNode* first = nullptr;
    for (InfoNode* n : SpawnNode::instance->lstNotesPool)
        if (!first || n->gameObject->WorldPosition().y < first->gameObject->WorldPosition().y) first = n;
    Tap(g, Key::J);
    EXPECT_EQ(GamePlayManager::instance->iScore, 0) << "J no longer plays a lane";
    EXPECT_FALSE(first->isTouchDown);
    Tap(g, Key::Q);
    EXPECT_EQ(GamePlayManager::instance->iScore, 5);
    EXPECT_TRUE(first->isTouchDown);
}

TEST(ModeChoiceKeys, EnterOrSpacePicksOriginal) {
    for (Key k : {Key::Return, Key::Space}) {
        SCOPED_TRACE(std::string(KeyName(k)));
        MenuScenario g;
        g.Click("ButtonPlaying");
        ASSERT_TRUE(g.WaitUntilPressable("ButtonOriginal", 2));
        DataManager::instance->isModeOriginal = false;   // as after a Challenge game
        Tap(g, k);
        EXPECT_TRUE(DataManager::instance->isModeOriginal);
        EXPECT_FALSE(g.Active("ButtonOriginal")) << "the mode choice closed";
        g.Seconds(2.45);
        EXPECT_TRUE(PlayManager::isActiveTouch) << "the count-down ran";
        EXPECT_FLOAT_EQ(SpawnNode::instance->Speed, SpawnNode::kSpeedOriginal);
    }
}

// Each screen or popup, and where one Escape (or a phone's back) takes the player from it.
TEST(EscapeKey, ClosesTheScreenOrPopupOnTopAsItsCloseButtonWould) {
    struct Case {
        const char* what;
        std::function<void(MenuScenario&)> open;
        const char* closeButton;      // what a tap would press to close it
        const char* pressableAfter;   // what the player can press once the screen is gone
        std::function<bool(MenuScenario&)> check;
        Key key = Key::Escape;
    };
    const Case cases[] = {
        {"the rate prompt",
         [](MenuScenario& g) {
             g.E().Find("Rate")->SetActive(true);
             g.Seconds(0.2);
         },
         "Button_X", "ButtonPlaying", [](MenuScenario& g) { return !g.Active("Rate"); }},
        {"the mode choice", [](MenuScenario& g) { g.Click("ButtonPlaying"); }, "ButtonBack", "ButtonPlaying",
         [](MenuScenario& g) { return !g.Active("ButtonOriginal"); }},
        {"the mode choice by back", [](MenuScenario& g) { g.Click("ButtonPlaying"); }, "ButtonBack", "ButtonPlaying",
         [](MenuScenario& g) { return !g.Active("ButtonOriginal"); }, Key::Back},
        {"the shop page", [](MenuScenario& g) { g.Click("ButtonMenuBottom1"); }, "ButtonMenuBottom0", "ButtonPlaying",
         [](MenuScenario& g) { return g.menu->idMenuBoted == 0; }},
        {"the continue offer",
         [](MenuScenario& g) {
             g.Click("ButtonPlaying");
             ASSERT_TRUE(g.WaitUntilPressable("ButtonOriginal", 2));
             g.Click("ButtonOriginal");
             for (int f = 0; f < 60 * 8 && !g.Pressable("ButtonClose"); ++f) g.Frames(1);
         },
         "ButtonClose", "Home", [](MenuScenario& g) { return !g.Active("SceneContinues"); }},
        {"the results",
         [](MenuScenario& g) {
             g.Click("ButtonPlaying");
             ASSERT_TRUE(g.WaitUntilPressable("ButtonOriginal", 2));
             g.LoseToTheResults();
         },
         // Home: the menu, where the first return opens the rate prompt.
         "Home", "ButtonLater", [](MenuScenario& g) { return g.menu->gameObject->ActiveInHierarchy(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MenuScenario g;
        c.open(g);
        ASSERT_TRUE(g.WaitUntilPressable(c.closeButton, 3)) << "the screen is open, with no transition over it";
        ASSERT_FALSE(g.Pressable(c.pressableAfter)) << "the screen is on top";
        Tap(g, c.key);
        EXPECT_TRUE(g.WaitUntilPressable(c.pressableAfter, 3));
        EXPECT_TRUE(c.check(g));
    }
}

TEST(EscapeKey, OnTheMenuItselfChangesNothing) {
    MenuScenario g;
    const auto store = g.E().store.All();
    Tap(g, Key::Escape);
    g.Seconds(0.5);
    EXPECT_TRUE(g.Pressable("ButtonPlaying"));
    EXPECT_EQ(g.menu->idMenuBoted, 0);
    EXPECT_EQ(g.E().store.All(), store);
}

struct ListKeys : ::testing::Test {
    MenuScenario g;
    ListFocus* focus = nullptr;
    GameObject* frame = nullptr;
    void SetUp() override {
        focus = g.list->gameObject->GetComponent<ListFocus>();
        frame = g.E().Find("ListFocus");
        ASSERT_NE(focus, nullptr);
    }
    // The row object showing the focused entry, where the frame must lie.
    GameObject* FocusedRow() {
        for (GameObject* row : g.list->Rows())
            if (row->activeSelf() && g.list->EntryOf(row) == focus->focus) return row;
        return nullptr;
    }
};

TEST_F(ListKeys, ArrowsMoveAFramedFocusThatTheListKeepsInView) {
    EXPECT_FALSE(frame->activeSelf()) << "no frame until the keyboard is used";
    Tap(g, Key::Down);
    EXPECT_EQ(focus->focus, 0) << "the first press frames the top row";
    ASSERT_TRUE(frame->activeSelf());
    ASSERT_NE(FocusedRow(), nullptr);
    EXPECT_EQ(frame->WorldPosition(), FocusedRow()->WorldPosition());
    const int count = g.list->Data().Count();
    for (int i = 0; i < count + 3; ++i) Tap(g, Key::Down);
    EXPECT_EQ(focus->focus, count - 1) << "stops at the end";
    EXPECT_FLOAT_EQ(g.list->ScrollPosition(), g.list->MaxScroll()) << "scrolled to the last row";
    ASSERT_NE(FocusedRow(), nullptr);
    EXPECT_TRUE(PressReaches(g.E(), *FocusedRow()->Find("ButtonAds"))) << "the focused row is in view";
    EXPECT_EQ(frame->WorldPosition(), FocusedRow()->WorldPosition());
    for (int i = 0; i < count + 3; ++i) Tap(g, Key::Up);
    EXPECT_EQ(focus->focus, 0);
    EXPECT_FLOAT_EQ(g.list->ScrollPosition(), 0);
    // A popup over the list takes the arrows from it.
    g.E().Find("Rate")->SetActive(true);
    g.Seconds(0.2);
    Tap(g, Key::Down);
    EXPECT_EQ(focus->focus, 0);
    g.E().Find("Rate")->SetActive(false);
    // Another category empties the list: no focus until the next arrow.
    g.Click("ButtonMenuTop1");
    g.Frames(1);
    EXPECT_EQ(focus->focus, -1);
    EXPECT_FALSE(frame->activeSelf());
}

TEST_F(ListKeys, EnterPlaysTheFocusedRowAsATapOnItsPlayButtonDoes) {
    // Entry 1 is the second level of the catalogue, unlocked from the start.
    Tap(g, Key::Down);
    Tap(g, Key::Down);
    ASSERT_EQ(focus->focus, 1);
    const int level = g.list->Data()[1].idLevel - 1;
    ASSERT_EQ(DataManager::instance->GetLevel(level), 1);
    Tap(g, Key::Return);
    ASSERT_TRUE(g.WaitUntilPressable("ButtonOriginal", 2)) << "the mode choice of the focused level";
    EXPECT_EQ(DataManager::instance->idLevelSelected, level);
    EXPECT_EQ(g.E().store.GetInt("KEY_LEVEL_SELECTED"), level);
}

TEST_F(ListKeys, EnterOnALockedRowOffersItsUnlockAsATapDoes) {
    AdsManager* ads = AdsManager::instance;
    ASSERT_NE(ads, nullptr);
    for (int i = 0; i < 3; ++i) Tap(g, Key::Down);
    ASSERT_EQ(focus->focus, 2);
    const int level = g.list->Data()[2].idLevel - 1;
    ASSERT_EQ(DataManager::instance->GetLevel(level), 0) << "the third level starts locked";
    ads->LevelPlay = nullptr;
    Tap(g, Key::Return);
    ASSERT_TRUE(ads->LevelPlay) << "the key asks the ad controller for an unlock";
    const auto byKey = ads->LevelPlay;
    ads->LevelPlay = nullptr;
    g.PressInRow(level, "ButtonAds");
    ASSERT_TRUE(ads->LevelPlay) << "so does the tap";
    EXPECT_EQ(ads->idReward, 0);
    g.Seconds(0.5);
    EXPECT_TRUE(g.Pressable("ButtonPlaying")) << "still on the menu";
    byKey();   // the key's reward unlocks the focused row's level, as the tap's does
    EXPECT_EQ(DataManager::instance->GetLevel(level), 1);
}

}  // namespace
}  // namespace kf

namespace kf {
namespace {

// An ad over a screen: the first Escape closes the ad only (as a phone's back does), the next one the screen.
TEST(EscapeKey, ClosesAnAdBeforeTheScreenUnderIt) {
    test::GameScenario g(test::ChartJson(test::PlainTiles(10)), RuntimePlatform::Android, {}, test::Opening::Boot,
                         "fill=1,latency=0.1,watch=5");
    ASSERT_TRUE(g.WaitUntilPressable("AdClose", 10)) << "the app-open ad";
    g.Click("AdClose");
    ASSERT_TRUE(g.WaitUntilPressable("ButtonPlaying", 5));
    g.Click("ButtonPlaying");
    ASSERT_TRUE(g.WaitUntilPressable("ButtonOriginal", 5));
    g.Play();
    for (int f = 0; f < 60 * 8 && !g.WaitUntilPressable("ButtonAds", 0); ++f) g.Frames(1);   // the first tile is missed
    ASSERT_TRUE(g.WaitUntilPressable("ButtonAds", 5)) << "the continue offer with a loaded rewarded ad";
    g.Click("ButtonAds");
    GameObject* close = g.E().Find("AdClose");
    ASSERT_NE(close, nullptr);
    GameObject* card = close->Parent();
    for (int f = 0; f < 60 && !card->ActiveInHierarchy(); ++f) g.Frames(1);
    ASSERT_TRUE(card->ActiveInHierarchy()) << "the rewarded ad is up";
    g.Seconds(1);
    g.E().input.KeyPress(Key::Escape);
    g.Frames(1);
    g.E().input.KeyRelease(Key::Escape);
    g.Seconds(0.5);
    EXPECT_FALSE(card->ActiveInHierarchy()) << "the ad closed early";
    EXPECT_TRUE(g.E().Find("SceneContinues")->ActiveInHierarchy()) << "the offer under it stays";
    ASSERT_TRUE(g.WaitUntilPressable("ButtonClose", 2));
    g.E().input.KeyPress(Key::Escape);
    g.Frames(1);
    g.E().input.KeyRelease(Key::Escape);
    g.Frames(1);
    EXPECT_FALSE(g.E().Find("SceneContinues")->ActiveInHierarchy()) << "then the offer closes";
    // The results come after an interstitial, which Escape closes too.
    for (int f = 0; f < 60 * 3 && !card->ActiveInHierarchy(); ++f) g.Frames(1);
    ASSERT_TRUE(card->ActiveInHierarchy()) << "the interstitial before the results";
    EXPECT_FALSE(g.E().Find("Home")->ActiveInHierarchy());
    g.E().input.KeyPress(Key::Escape);
    g.Frames(1);
    g.E().input.KeyRelease(Key::Escape);
    EXPECT_TRUE(g.WaitUntilPressable("Home", 5));
}

}  // namespace
}  // namespace kf
