// The main menu on the real game: the category tabs, the bottom tabs and pages, the last-played panel, the figure's
// pulse, the gold label and gift, and the returns from the mode choice and from the results (rows, rate prompt).
#include <gtest/gtest.h>

#include "ads/AdsManager.h"
#include "menu/GameManager.h"
#include "menu/MenuFixture.h"
#include "menu/ModeGame.h"
#include "outcome/CurencyManager.h"
#include "platform/Tween.h"
#include "platform/ProgressStore.h"
#include "shell/MusicManager.h"
#include "support/FullDisk.h"
#include "support/TempDir.h"

namespace kf {
namespace {

using test::MenuCatalogue;
using test::MenuGame;
using test::MenuScenario;

// The levels of a category of the menu catalogue, in catalogue order.
template <class Pred>
std::vector<int> LevelsWhere(Pred pred) {
    // The result holds catalogue indices counted from 0, the same numbers that Listed returns, so
    // the two can be compared directly. Levels that do not match are skipped, and no match gives
    // an empty list.
    std::vector<int> out;
    const auto levels = MenuCatalogue();
    for (int i = 0; i < static_cast<int>(levels.size()); ++i)
        if (pred(levels[static_cast<size_t>(i)])) out.push_back(i);
    return out;
}

// The name of the picture a tab wears now, "menu/tabon" or "menu/taboff" in these tests. The found
// object is used unchecked, so the number must belong to a tab that has a button, 0 to 4.
std::string FaceOf(MenuScenario& g, int tab) {
    return g.E().Find("ButtonMenuTop" + std::to_string(tab))->GetComponent<Image>()->sprite.Name();
}
float CaptionAlpha(MenuScenario& g, int tab) { return g.menu->lstTextOn[static_cast<size_t>(tab)]->alpha(); }

TEST(TopTabs, TheTabAlreadyOnDoesNothing) {
    MenuScenario g;
    // A place away from the top, so that a reload which sent the list back to 0 would show.
    g.list->SetScrollPosition(300);
    const auto rows = g.list->Rows();
    const auto remembered = g.list->lstLevelPre;
    // Sounds hands over the clips played since its last call, so calling it here drops those of
    // the start-up and leaves only what the click plays.
    g.Sounds();
    g.Click("ButtonMenuTop0");
    EXPECT_TRUE(g.Sounds().empty()) << "no sound";
    EXPECT_EQ(g.list->Rows(), rows) << "no reload: the same rows";
    EXPECT_EQ(g.list->lstLevelPre, remembered);
    EXPECT_FLOAT_EQ(g.list->ScrollPosition(), 300) << "no reload: the list stays where it was";
    EXPECT_EQ(FaceOf(g, 0), "menu/tabon");
}

// Each tab in turn: one page-click sound, its face on and the last one's off, its caption at full opacity and the
// last one's at half, and its category in the list; a number outside the table shows All.
TEST(TopTabs, EachShowsItsCategoryAndTurnsTheLastTabOff) {
    MenuScenario g({{"KEY_LEVEL_FAV3", 1}, {"KEY_LEVEL_FAV9", 1}});
    struct Case {
        int tab;
        std::vector<int> listed;
    };
    // The expected lists are worked out from the catalogue, not typed in. Tab 1 wants prices below
    // 100, which gives levels 2 (50) and 5 (99) but not level 4 at exactly 100; tab 4 wants the
    // two levels marked in the store above.
    const Case cases[] = {
        {1, LevelsWhere([](const test::MenuLevel& l) { return l.price < 100; })},
        {2, LevelsWhere([](const test::MenuLevel& l) { return l.singer == "Corvale"; })},
        {3, LevelsWhere([](const test::MenuLevel& l) { return l.singer == "Nimbrette"; })},
        {4, {3, 9}},
        {9, LevelsWhere([](const test::MenuLevel&) { return true; })},
    };
    // The menu starts on tab 0, so that is the first tab to be seen going off.
    int last = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("tab " + std::to_string(c.tab));
        g.Sounds();
        // No button carries the number 9, so that case calls the menu's method directly. It must
        // stay the last case: a case after it would look up the face and caption of tab 9, which
        // do not exist.
        if (c.tab <= 4) g.Click("ButtonMenuTop" + std::to_string(c.tab));
        else g.menu->ButtonMenuTop(c.tab);
        EXPECT_EQ(g.Listed(), c.listed);
        EXPECT_EQ(g.list->isScnFav, c.tab == 4);
        EXPECT_EQ(g.menu->idMenuToped, c.tab);
        EXPECT_EQ(MenuGame::Count(g.Sounds(), "sfx/ClickPage"), 1);
        if (c.tab <= 4) {
            EXPECT_EQ(FaceOf(g, c.tab), "menu/tabon");
            EXPECT_FLOAT_EQ(CaptionAlpha(g, c.tab), 1.f);
        }
        // This holds for the number 9 too: the heart tab goes off although no other tab lights up
        // in its place.
        EXPECT_EQ(FaceOf(g, last), "menu/taboff");
        EXPECT_FLOAT_EQ(CaptionAlpha(g, last), 0.5f);
        last = c.tab;
    }
}

// The list scrolled so that a row's play button lies hidden under the heart tab: a tap on the tab, by finger or by
// mouse, opens the favourites, never the hidden row's song.
TEST(TopTabs, ATapOnATabNeverReachesARowHiddenUnderIt) {
    for (const bool finger : {true, false}) {
        SCOPED_TRACE(finger ? "finger" : "mouse");
        MenuScenario g({{"KEY_LEVEL_FAV6", 1}});
        // The fixture's constructor has already set Android, so the platform is chosen here, after
        // the start-up and before the first press.
        g.E().input.platform = finger ? RuntimePlatform::Android : RuntimePlatform::Desktop;
        GameObject* tab = g.E().Find("ButtonMenuTop4");
        const Rect r = tab->LocalRect();
        // The rectangle is in the tab's own coordinates and need not start at 0, so its middle is
        // worked out first and then carried into the scene, where the rows' buttons can be tested
        // against it.
        const Vector2 centre = tab->TransformPoint({r.x + r.w / 2, r.y + r.h / 2});
        auto hiddenPlayUnderTab = [&] {
            // Only position counts here: a play button qualifies when it is active and its area
            // holds the tab's centre, whatever is drawn over it. Pressable would be the wrong
            // question, as it asks whether a press gets through to the button.
            for (GameObject* play : g.E().FindAll("ButtonPlay", true))
                if (play->ActiveInHierarchy() && play->ContainsScenePoint(centre)) return true;
            return false;
        };
        bool found = false;
        // Scroll positions are tried four units apart, with a layout after each so that the rows
        // stand at the new place before they are tested. The loop ends without scrolling again, so
        // the list stays at the position that was found.
        for (float y = 0; y <= g.list->MaxScroll() && !found; y += 4) {
            g.list->SetScrollPosition(y);
            g.list->Layout();
            found = hiddenPlayUnderTab();
        }
        // Without a play button under the tab the tap would prove nothing, so the test stops here
        // instead of passing.
        ASSERT_TRUE(found) << "no scroll position puts a play button under the heart tab";
        const Vector2 at = g.E().camera.WorldToScreenPoint(centre);
        if (finger) g.E().input.TouchDown(7, at); else g.E().input.MouseDown(at);
        g.Frames(1);
        if (finger) g.E().input.TouchUp(7); else g.E().input.MouseUp(at);
        g.Frames(1);
        EXPECT_EQ(g.menu->idMenuToped, 4) << "the tab took the tap";
        EXPECT_EQ(g.Listed(), std::vector<int>{6});
        // A mode choice opens some time after its press, so a second goes by before its absence
        // counts.
        g.Seconds(1);
        EXPECT_FALSE(g.Active("ButtonOriginal")) << "a hidden row opened its mode choice";
    }
}

TEST(TopTabs, FavouritesThenAllAgain) {
    MenuScenario g({{"KEY_LEVEL_FAV6", 1}});
    g.Click("ButtonMenuTop4");
    ASSERT_EQ(g.Listed(), (std::vector<int>{6}));
    g.Click("ButtonMenuTop0");
    EXPECT_EQ(g.Listed().size(), MenuCatalogue().size());
    EXPECT_FALSE(g.list->isScnFav);
    EXPECT_EQ(FaceOf(g, 0), "menu/tabon");
    EXPECT_EQ(FaceOf(g, 4), "menu/taboff");
    EXPECT_FLOAT_EQ(CaptionAlpha(g, 0), 1.f);
    EXPECT_FLOAT_EQ(CaptionAlpha(g, 4), 0.5f);
    for (int tab : {1, 2, 3}) EXPECT_EQ(FaceOf(g, tab), "menu/taboff");
}

TEST(BottomTabs, SwitchPagesAndTheTabOnDoesNothing) {
    MenuScenario g;
    // Reads the page's own switch. Half of these checks ask about a page that is off, so the
    // lookup has to find hidden objects as well.
    auto pageShown = [&](const char* page) { return g.E().Find(page)->activeSelf(); };
    auto highlight = [&](int tab) { return g.menu->lstFrameOn_Bot[static_cast<size_t>(tab)]->activeSelf(); };
    g.Sounds();
    g.Click("ButtonMenuBottom2");
    EXPECT_TRUE(pageShown("PageSettings"));
    EXPECT_FALSE(pageShown("PageSongs"));
    EXPECT_TRUE(highlight(2));
    EXPECT_FALSE(highlight(0));
    EXPECT_EQ(MenuGame::Count(g.Sounds(), "sfx/ClickMenu"), 1);
    g.Click("ButtonMenuBottom2");
    // The count above has already taken the first press's clip, so whatever is heard here would
    // come from the second press.
    EXPECT_TRUE(g.Sounds().empty());
    g.Click("ButtonMenuBottom1");
    EXPECT_TRUE(pageShown("PageShop"));
    EXPECT_FALSE(pageShown("PageSettings"));
    EXPECT_EQ(g.menu->idMenuBoted, 1);
    g.Click("ButtonMenuBottom0");
    EXPECT_TRUE(pageShown("PageSongs"));
    EXPECT_FALSE(pageShown("PageShop"));
    EXPECT_TRUE(highlight(0));
    EXPECT_FALSE(highlight(1));
}

// Back to page 0: the numbers and the pages only; the tab pictures, the highlights and the list stay as they were.
TEST(BottomTabs, LoadSceneMenuBottomShowsPageZeroOnly) {
    MenuScenario g({{"KEY_LEVEL_FAV6", 1}});
    g.Click("ButtonMenuTop4");
    // Both numbers are now away from 0, the top one at 4 and the bottom one at 2, so the reset
    // below has something to change.
    g.Click("ButtonMenuBottom2");
    g.menu->LoadSceneMenuBottom();
    EXPECT_EQ(g.menu->idMenuToped, 0);
    EXPECT_EQ(g.menu->idMenuBoted, 0);
    EXPECT_TRUE(g.E().Find("PageSongs")->activeSelf());
    EXPECT_FALSE(g.E().Find("PageSettings")->activeSelf());
    EXPECT_FALSE(g.E().Find("PageShop")->activeSelf());
    EXPECT_TRUE(g.menu->lstFrameOn_Bot[2]->activeSelf());
    EXPECT_EQ(FaceOf(g, 4), "menu/tabon");
    EXPECT_EQ(g.Listed(), (std::vector<int>{6}));
}

TEST(LastPlayedPanel, ShowsLevelZeroAfterAStartThenTheLevelLastStarted) {
    // Level 4 is stored as the last selection and has its own score and stars, so a panel that
    // trusted the stored selection would show 999 instead of 120. KEY_LEVEL4 unlocks the level,
    // which gives its row the play button pressed below.
    MenuScenario g({{"KEY_LEVEL_SELECTED", 4}, {"KEY_LEVEL4", 1}, {"KEY_LEVEL_HIGHTSCORE0", 120}, {"KEY_LEVEL_STAR0", 2},
                    {"KEY_LEVEL_HIGHTSCORE4", 999}, {"KEY_LEVEL_STAR4", 4}});
    EXPECT_EQ(g.menu->txtNameSongPL->text(), "1. Starlight Waltz") << "whatever the last run played";
    EXPECT_EQ(g.menu->txtBestScorePL->text(), "Bestscore: 120");
    EXPECT_EQ(g.menu->txtBestStarPL->text(), "<sprite=2>");

    g.PressInRow(4, "ButtonPlay");
    ASSERT_TRUE(g.WaitUntilPressable("ButtonBack", 2));
    // No game is played: opening the mode choice is enough to make level 4 the one on the panel.
    // Titles count from 1, so level 4 reads "5.".
    g.Click("ButtonBack");
    ASSERT_TRUE(g.WaitUntilPressable("ButtonPlaying", 1));
    EXPECT_EQ(g.menu->txtNameSongPL->text(), "5. Blue Lanterns");
    EXPECT_EQ(g.menu->txtBestScorePL->text(), "Bestscore: 999");
    EXPECT_EQ(g.menu->txtBestStarPL->text(), "<sprite=4>");
    g.Sounds();
    g.Click("ButtonPlaying");
    EXPECT_EQ(MenuGame::Count(g.Sounds(), "sfx/ClickPlay"), 1);
    ASSERT_TRUE(g.WaitUntilPressable("ButtonOriginal", 2));
    EXPECT_EQ(ModeGame::instance->txtNamesong->text(), "5. Blue Lanterns");
}

TEST(Figure, PulsesOnlyWhileTheMenuIsShown) {
    MenuScenario g;
    GameObject* figure = g.menu->HumanScale;
    ASSERT_NE(figure, nullptr);
    EXPECT_TRUE(Tweens::IsTweening(figure));
    float low = 1, high = 0;
    // Ninety frames are a second and a half at the fixture's 60 frames a second, and the pulse
    // must touch both ends, 0.95 and 1, within them. The small tolerance below allows for an end
    // that falls between two frames.
    for (int f = 0; f < 90; ++f) {
        g.Frames(1);
        low = std::min(low, figure->localScale.y);
        high = std::max(high, figure->localScale.y);
        EXPECT_FLOAT_EQ(figure->localScale.x, 1.f) << "only the height pulses";
    }
    EXPECT_NEAR(low, 0.95f, 0.002f);
    EXPECT_NEAR(high, 1.f, 0.002f);

    g.Click("ButtonPlaying");
    ASSERT_TRUE(g.WaitUntilPressable("ButtonBack", 2));
    EXPECT_FALSE(Tweens::IsTweening(figure)) << "stopped with the menu";
    // The pulse may stop at any height, so the test only asks that the height no longer moves.
    const float frozen = figure->localScale.y;
    g.Seconds(0.3);
    EXPECT_FLOAT_EQ(figure->localScale.y, frozen);
    g.Click("ButtonBack");
    ASSERT_TRUE(g.WaitUntilPressable("ButtonPlaying", 1));
    EXPECT_TRUE(Tweens::IsTweening(figure));
}

TEST(GoldLabel, ShowsTheBalanceAndTheGiftPaysOneHundred) {
    MenuScenario g({{"KEY_GOLD", 250}});
    ASSERT_NE(g.menu->txtGold, nullptr);
    EXPECT_EQ(g.menu->txtGold->text(), "250");
    ASSERT_NE(AdsManager::instance, nullptr);
    // A value no request uses here, so the 1 read after the click must have come from the click.
    AdsManager::instance->idReward = -1;
    g.Sounds();
    g.Click("ButtonCoinMenu");
    EXPECT_EQ(AdsManager::instance->idReward, 1) << "the gift's rewarded ad is asked for";
    EXPECT_EQ(MenuGame::Count(g.Sounds(), "sfx/Click"), 1);
    EXPECT_EQ(g.E().store.GetInt("KEY_GOLD"), 250) << "nothing is paid before the reward";
    g.Frames(2);
    // The test pays the reward itself by making this call, so the balance goes from 250 to 350
    // exactly once. It is read four seconds later and sets no rule for how soon the label follows.
    CurencyManager::instance->AdsDone_RewardGold();   // what the ad controller calls for reward 1
    g.Seconds(4);
    EXPECT_EQ(g.E().store.GetInt("KEY_GOLD"), 350);
    EXPECT_EQ(g.menu->txtGold->text(), "350");
}

// Back from the mode choice: neither a refresh of the rows nor a counted return. Back from the results: the rows
// show the game just played and the return is counted (the first one opens the rate prompt).
TEST(ReturnToTheMenu, FromTheResultsRefreshesAndCountsFromTheModeChoiceNeither) {
    MenuScenario g;
    const auto rateKeys = [&] {
        return std::make_pair(g.E().store.GetInt("KEY_RATE_COUNT"), g.E().store.GetInt("KEY_RATE_SHOW"));
    };
    const auto before = rateKeys();
    g.PressInRow(1, "ButtonPlay");
    ASSERT_TRUE(g.WaitUntilPressable("ButtonBack", 2));
    // Written straight to the store, behind the game's back, so the row can only show it after
    // reading its level again.
    g.E().store.SetInt("KEY_LEVEL_STAR1", 2);   // changed while the menu is away
    g.Click("ButtonBack");
    ASSERT_TRUE(g.WaitUntilPressable("ButtonPlaying", 1));
    EXPECT_EQ(g.Row(1)->BESTSTAR->text(), "<sprite=0>") << "no refresh";
    EXPECT_EQ(rateKeys(), before) << "no return counted";
    EXPECT_FALSE(g.Active("Rate"));

    g.PressInRow(0, "ButtonPlay");
    ASSERT_TRUE(g.WaitUntilPressable("ButtonOriginal", 2));
    g.WinToTheResults();
    g.Click("Home");
    // The wait is for the prompt's own button, because ButtonPlaying lies covered while the prompt
    // is open. Home is clicked directly since HomeToTheMenu would close the prompt.
    ASSERT_TRUE(g.WaitUntilPressable("ButtonLater", 2)) << "the first return opens the rate prompt";
    EXPECT_EQ(g.Row(0)->BESTSTAR->text(), "<sprite=3>") << "the rows show the game just won";
    // The two stars written during the first trip appear only now, which shows that the refresh
    // covers the other rows and not just the level played.
    EXPECT_EQ(g.Row(1)->BESTSTAR->text(), "<sprite=2>");
    EXPECT_EQ(rateKeys(), std::make_pair(0, 2));
    AudioSource* music = MusicManager::instance->aSource;
    EXPECT_TRUE(music->isPlaying() && music->clip == MusicManager::instance->BgMain) << "the menu music again";
}

TEST(RatePrompt, OpensOnReturnsOneFourNineAndSixteenThroughTheScreens) {
    MenuScenario g;
    std::vector<int> opened;
    for (int ret = 1; ret <= 16; ++ret) {
        SCOPED_TRACE("return " + std::to_string(ret));
        g.Click("ButtonPlaying");
        ASSERT_TRUE(g.WaitUntilPressable("ButtonOriginal", 2));
        g.LoseToTheResults();
        // True means the prompt opened and was closed with Later, so the series also shows that
        // Later does not end the prompts.
        if (g.HomeToTheMenu()) opened.push_back(ret);
        ASSERT_TRUE(g.WaitUntilPressable("ButtonPlaying", 1));
        EXPECT_FALSE(g.Active("Rate"));
    }
    // The gaps between openings grow, 3, 5 and then 7 returns, so a fixed interval would fail
    // here. Lost games count as returns just as won ones do.
    EXPECT_EQ(opened, (std::vector<int>{1, 4, 9, 16}));
}

TEST(RatePrompt, RateNowOpensTheStorePageAndLaterOpensNothing) {
    MenuScenario g;
    // The addresses opened so far are the baseline; the total is compared once, after both buttons
    // have been pressed.
    const size_t opened = g.E().app.OpenedUrls().size();
    GameObject* rate = g.E().Find("Rate");
    for (const char* button : {"ButtonLater", "ButtonRateNow"}) {
        SCOPED_TRACE(button);
        // The prompt is switched on by hand, which lets one run try both buttons without playing
        // up to the returns that open it.
        rate->SetActive(true);
        g.Seconds(0.15);   // the prompt grows in before its buttons stand still under a finger
        ASSERT_TRUE(g.WaitUntilPressable(button, 0.1));
        EXPECT_FALSE(g.Pressable("ButtonPlaying")) << "the prompt covers the menu";
        g.Click(button);
        EXPECT_FALSE(rate->activeSelf()) << "either button closes it";
    }
    ASSERT_EQ(g.E().app.OpenedUrls().size(), opened + 1) << "only Rate now opens an address";
    EXPECT_EQ(g.E().app.OpenedUrls().back(), "market://details?id=" + GameManager::idRate);
}

// A full disk at a game's end: the new best shows on the menu at once, with the line that says it is not being
// saved; the first write that reaches the file saves it and takes the line away.
TEST(NotSavingLine, ShowsWhileTheDiskIsFullAndGoesOnceAWriteSucceeds) {
    // The order of these declarations matters, as they are destroyed in reverse: the game goes
    // first, then the store it writes to, then the folder and the disk. The game holds only a
    // pointer to the store, so the store has to outlive it.
    test::FullDisk disk;
    test::TempDir dir("keyfall-menu-full");
    const auto file = dir.path / "progress.db";
    SqliteStore store(file);
    MenuScenario g({}, &store);
    GameObject* notice = g.E().Find("NotSaving");
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->activeSelf());
    g.PressInRow(0, "ButtonPlay");
    ASSERT_TRUE(g.WaitUntilPressable("ButtonOriginal", 5));
    // The disk fills only once the mode choice is open, so the start-up and the level's selection
    // are over before writes begin to fail.
    test::FullDisk::Fill();
    g.WinToTheResults();
    g.HomeToTheMenu();
    ASSERT_TRUE(g.WaitUntilPressable("ButtonPlaying", 5));
    // Proof that writes really were turned down; otherwise the checks below would say nothing
    // about a full disk.
    EXPECT_GT(test::FullDisk::refused, 0);
    EXPECT_TRUE(notice->ActiveInHierarchy());
    EXPECT_EQ(g.E().Find("txtNotSaving")->GetComponent<Label>()->text(), "Progress is not being saved: storage is full");
    EXPECT_EQ(DataManager::instance->GetLevel_BestStar(0), 3) << "the game's stars show in the same run";
    EXPECT_EQ(g.Row(0)->BESTSTAR->text(), "<sprite=3>");
    // A second store opened on the same file sees only what was written there, while the game's
    // own store already answers with the new stars.
    EXPECT_EQ(SqliteStore(file).GetInt("KEY_LEVEL_STAR0"), 0) << "not on the file yet";

    test::FullDisk::Free();
    // The heart belongs to level 1, yet its write also carries the stars of level 0 that were held
    // back: the file has both keys afterwards.
    g.PressInRow(1, "ButtonFAV");
    g.Frames(1);
    EXPECT_FALSE(notice->activeSelf()) << "the heart's write saved everything";
    EXPECT_EQ(SqliteStore(file).GetInt("KEY_LEVEL_STAR0"), 3);
    EXPECT_EQ(SqliteStore(file).GetInt("KEY_LEVEL_FAV1"), 1);
}

}  // namespace
}  // namespace kf
