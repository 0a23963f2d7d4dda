// The keyboard's focus on the screens, on the headless backend through the engine's key input: Tab, Shift+Tab and
// the arrows move the gold frame over what a tap could reach, Enter taps the focused button, a finger puts the
// focus away, and the keys panel says why a key cannot play a lane.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/DataManager.h"
#include "gameplay/KeyboardLanes.h"
#include "gameplay/PlayManager.h"
#include "gameplay/SpawnNode.h"
#include "menu/ListFocus.h"
#include "menu/MenuFixture.h"
#include "menu/SettingManager.h"
#include "menu/ShopManager.h"
#include "shell/KeyFocus.h"

namespace kf {
namespace {

using test::MenuScenario;

using test::Tap;

void Keys(MenuScenario& g, const std::vector<Key>& keys) {
    for (Key k : keys) {
        if (k == Key::LeftShift) {   // Shift+Tab
            g.E().input.KeyPress(Key::LeftShift);
            Tap(g, Key::Tab);
            g.E().input.KeyRelease(Key::LeftShift);
            g.Frames(1);
        } else {
            Tap(g, k);
        }
    }
}

std::string FocusedName() {
    GameObject* o = KeyFocus::instance ? KeyFocus::instance->Focused() : nullptr;
    return o ? o->name : "";
}

// Where the frame is drawn: over the focused button, as its last child, or nowhere.
std::string FrameOver(MenuScenario& g) {
    GameObject* frame = g.E().Find("KeyFocusFrame");
    if (!frame || !frame->ActiveInHierarchy()) return "";
    GameObject* parent = frame->Parent();
    EXPECT_EQ(parent->Child(parent->ChildCount() - 1), frame) << "drawn over the button's own pictures";
    return parent->name;
}

void OpenShop(MenuScenario& g) {
    g.Click("ButtonMenuBottom1");
    ASSERT_TRUE(g.WaitUntilPressable("Item1", 1));
}

void OpenSettings(MenuScenario& g) {
    g.Click("ButtonMenuBottom2");
    ASSERT_TRUE(g.WaitUntilPressable("Button_Music", 1));
}

// Each screen, the keys pressed on it, and where the focus is then (`Shift` stands for Shift+Tab).
TEST(KeyFocusMoves, TabShiftTabAndTheArrowsGoThroughWhatATapCouldReach) {
    constexpr Key Shift = Key::LeftShift;
    struct Case {
        const char* what;
        void (*open)(MenuScenario&);
        std::vector<Key> keys;
        const char* focused;
    };
    const Case cases[] = {
        {"the first Tab on the songs page", nullptr, {Key::Tab}, "ButtonCoinMenu"},
        {"Tab to the category tabs", nullptr, {Key::Tab, Key::Tab, Key::Tab}, "ButtonMenuTop0"},
        {"Right along the tabs", nullptr, {Key::Tab, Key::Tab, Key::Tab, Key::Right, Key::Right}, "ButtonMenuTop2"},
        {"Left back along them", nullptr, {Key::Tab, Key::Tab, Key::Tab, Key::Right, Key::Left}, "ButtonMenuTop0"},
        {"Down from a tab to the list", nullptr, {Key::Tab, Key::Tab, Key::Tab, Key::Down}, "ListLevelV2"},
        {"Tab from the list, past the hidden pages, to the bottom tabs", nullptr, {Key::Down, Key::Tab}, "ButtonMenuBottom0"},
        {"Shift+Tab first: the last one", nullptr, {Shift}, "ButtonMenuBottom2"},
        {"Tab past the last wraps to the first", nullptr, {Shift, Key::Tab}, "ButtonCoinMenu"},
        {"the shop's first item after the gift", OpenShop, {Key::Tab, Key::Tab}, "Item0"},
        {"Right along the items", OpenShop, {Key::Tab, Key::Tab, Key::Right, Key::Right}, "Item2"},
        {"Down to the second row", OpenShop, {Key::Tab, Key::Tab, Key::Right, Key::Down}, "Item4"},
        {"Enter on an item, then Up to its action", OpenShop, {Key::Tab, Key::Tab, Key::Right, Key::Return, Key::Up}, "ButtonGold"},
        {"the settings rows", OpenSettings, {Key::Tab, Key::Tab, Key::Down, Key::Down}, "Button_Vibation"},
        {"Up from the bottom tabs to the last row", OpenSettings, {Shift, Key::Up}, "ButtonInstall"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MenuScenario g;
        if (c.open) c.open(g);
        Keys(g, c.keys);
        EXPECT_EQ(FocusedName(), c.focused);
        EXPECT_EQ(FrameOver(g), std::string(c.focused) == "ListLevelV2" ? "" : c.focused)
            << "the list marks its row with its own frame";
    }
}

// Enter taps the focused button: the same handler a finger's tap runs, and only that one.
TEST(KeyFocusEnter, PressesTheFocusedButtonAsATapWould) {
    struct Case {
        const char* what;
        void (*open)(MenuScenario&);
        std::vector<Key> keys;
        bool (*done)(MenuScenario&);
    };
    const Case cases[] = {
        {"a category tab", nullptr, {Key::Tab, Key::Tab, Key::Tab, Key::Right, Key::Return},
         [](MenuScenario& g) { return g.menu->idMenuToped == 1; }},
        {"a bottom tab", nullptr, {Key::Down, Key::Tab, Key::Right, Key::Return}, [](MenuScenario& g) { return g.menu->idMenuBoted == 1; }},
        {"the music row", OpenSettings, {Key::Tab, Key::Tab, Key::Return},
         [](MenuScenario& g) { return !g.E().Find("PageSettings")->GetComponent<SettingManager>()->isOnMusic; }},
        {"a theme bought with gold", OpenShop, {Key::Tab, Key::Tab, Key::Right, Key::Return, Key::Up, Key::Return},
         [](MenuScenario& g) { return g.E().store.GetInt("KEY_ITEM1") == 1 && g.E().store.GetInt("KEY_ITEM_SELECTED") == 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MenuScenario g({{"KEY_GOLD", 300}, {"KEY_ITEM0", 1}});
        if (c.open) c.open(g);
        Keys(g, c.keys);
        g.Seconds(0.6);
        EXPECT_TRUE(c.done(g));
    }
}

TEST(KeyFocusModeChoice, StartsOnOriginalAndALockedChallengeDoesWhatATapOnItsLockDoes) {
    for (const bool locked : {true, false}) {
        SCOPED_TRACE(locked ? "locked" : "open");
        MenuScenario g({{"KEY_LEVEL_STAR0", locked ? 0 : 3}});
        Keys(g, {Key::Tab, Key::Tab, Key::Return});   // the last-played song's play button
        ASSERT_TRUE(g.WaitUntilPressable("ButtonOriginal", 2));
        EXPECT_EQ(FocusedName(), "ButtonOriginal") << "a keyboard player's focus starts on Original";
        EXPECT_EQ(FrameOver(g), "ButtonOriginal");
        Tap(g, Key::Down);
        EXPECT_EQ(FocusedName(), "ButtonChallenge");
        EXPECT_EQ(FrameOver(g), locked ? "LockChallenge" : "ButtonChallenge") << "the frame shows over the lock";
        DataManager::instance->isModeOriginal = true;
        Tap(g, Key::Return);
        g.Seconds(0.2);
        if (locked) {
            EXPECT_TRUE(g.Pressable("ButtonOriginal")) << "the lock takes the press: the choice stays open";
            EXPECT_TRUE(DataManager::instance->isModeOriginal) << "and Original was not chosen in its place";
        } else {
            EXPECT_FALSE(g.Active("ButtonOriginal"));
            EXPECT_FALSE(DataManager::instance->isModeOriginal);
            g.Seconds(2.45);
            EXPECT_FLOAT_EQ(SpawnNode::instance->Speed, SpawnNode::kSpeedChallenge);
        }
    }
}

// A game lost by keys alone: Escape closes the continue offer, the results open with Replay focused, and Enter
// plays the song again from its mode choice, where the focus is back on Original.
TEST(KeyFocusResults, AKeyboardPlayersResultsStartOnReplay) {
    MenuScenario g;
    Keys(g, {Key::Tab, Key::Tab, Key::Return});
    ASSERT_TRUE(g.WaitUntilPressable("ButtonOriginal", 2));
    Tap(g, Key::Return);
    for (int f = 0; f < 60 * 8 && !g.Pressable("ButtonClose"); ++f) g.Frames(1);
    Tap(g, Key::Escape);
    ASSERT_TRUE(g.WaitUntilPressable("Replay", 8)) << "the results never opened";
    EXPECT_EQ(FocusedName(), "Replay");
    EXPECT_EQ(FrameOver(g), "Replay");
    Tap(g, Key::Return);
    ASSERT_TRUE(g.WaitUntilPressable("ButtonOriginal", 3)) << "Enter replayed the song";
    EXPECT_EQ(FocusedName(), "ButtonOriginal");
}

TEST(KeyFocusPointer, AFingerPutsTheFocusAwayAndTheListKeepsItsArrows) {
    MenuScenario g;
    Keys(g, {Key::Tab, Key::Tab, Key::Tab});
    ASSERT_EQ(FrameOver(g), "ButtonMenuTop0");
    g.Click("ButtonMenuTop1");
    EXPECT_EQ(FocusedName(), "");
    EXPECT_EQ(FrameOver(g), "") << "the frame is for the keyboard";
    // With nothing focused, Down moves the list's own focus, as it always has.
    auto* rows = g.list->gameObject->GetComponent<ListFocus>();
    Tap(g, Key::Down);
    Tap(g, Key::Down);
    EXPECT_EQ(rows->focus, 1);
    // A tab focused: the arrows are the tabs', and the list's row is let go.
    Keys(g, {Key::LeftShift});
    Tap(g, Key::Down);
    EXPECT_EQ(FocusedName(), "ListLevelV2");
    EXPECT_EQ(rows->focus, 0) << "back on the list from the tabs, the top row in view";
}

TEST(KeysPanelRefusal, AKeyThatCannotPlayALaneLeavesTheSlotWaitingAndSaysWhy) {
    struct Case {
        Key key;
        const char* line;
    };
    const Case cases[] = {
        {Key::F10, "F10 opens the menu: try another key"},
        {Key::F11, "F11 is full screen: try another key"},
        {Key::Space, "Space presses buttons: try another key"},
        {Key::Return, "Return presses buttons: try another key"},
    };
    for (const Case& c : cases)
        for (const bool byKeys : {false, true}) {
            SCOPED_TRACE(std::string(c.line) + (byKeys ? ", the slot opened by Tab and Enter" : ", the slot tapped"));
            MenuScenario g;
            OpenSettings(g);
            g.Click("Button_Keys");
            ASSERT_TRUE(g.WaitUntilPressable("KeySlot0", 1));
            if (byKeys) Keys(g, {Key::Tab, Key::Return});   // the panel's first button: lane 1's first key
            else g.Click("KeySlot0");
            auto* settings = g.E().Find("PageSettings")->GetComponent<SettingManager>();
            Tap(g, c.key);
            EXPECT_EQ(settings->txtKeysPrompt->text(), c.line);
            EXPECT_EQ(settings->lstKeySlots[0]->text(), "...") << "still waiting";
            EXPECT_TRUE(KeyboardLanes::instance->keys == LaneKeys::Defaults());
            Tap(g, Key::Q);
            EXPECT_EQ(KeyboardLanes::instance->keys.Get(0, 0), Key::Q);
            EXPECT_EQ(settings->txtKeysPrompt->text(), "Tap a key to change it");
        }
}

}  // namespace
}  // namespace kf

namespace kf {
namespace {

// The keycaps at the lanes' feet: shown for a game started by keys, with the keys the lanes have now, fading out
// with the count-down; not shown for a game a finger started.
TEST(KeyHintsCountDown, AKeyboardPlayersCountDownShowsEachLanesKeysAndFadesWithIt) {
    for (const bool byKeys : {true, false}) {
        SCOPED_TRACE(byKeys ? "started by keys" : "started by a finger");
        MenuScenario g;
        LaneKeys keys = LaneKeys::Defaults();
        keys.Set(1, 0, Key::Q);
        KeyboardLanes::instance->SetKeys(keys);
        if (byKeys) Keys(g, {Key::Tab, Key::Tab, Key::Return});
        else g.Click("ButtonPlaying");
        ASSERT_TRUE(g.WaitUntilPressable("ButtonOriginal", 2));
        if (byKeys) Tap(g, Key::Return);
        else g.Click("ButtonOriginal");
        g.Seconds(0.3);
        GameObject* hints = g.E().Find("KeyHints");
        ASSERT_NE(hints, nullptr);
        EXPECT_EQ(hints->ActiveInHierarchy(), byKeys);
        if (byKeys) {
            const char* expected[] = {"D \xE2\x86\x90", "Q \xE2\x86\x93", "J \xE2\x86\x91", "K \xE2\x86\x92"};
            for (int lane = 0; lane < 4; ++lane)
                EXPECT_EQ(g.E().Find("KeyHint" + std::to_string(lane))->Find("Caption")->GetComponent<Label>()->text(), expected[lane]);
        }
        auto* group = g.E().Find("CountStart")->GetComponent<CanvasGroup>();
        EXPECT_GT(group->alpha, 0.f) << "counting";
        g.Seconds(2.3);
        ASSERT_TRUE(PlayManager::isActiveTouch) << "the count-down is over";
        EXPECT_FLOAT_EQ(group->alpha, 0.f) << "the keys faded with its last picture";
    }
}

}  // namespace
}  // namespace kf
