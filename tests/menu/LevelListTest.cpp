// The level list on the real menu: what each row shows, the favourites page, the heart, the refresh after a game,
// the rewarded-ad unlock of a locked row, and a long catalogue dragged and flung through a handful of rows.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <set>

#include "ads/AdsManager.h"
#include "menu/MenuFixture.h"
#include "menu/ModeGame.h"
#include "platform/ProgressStore.h"

namespace kf {
namespace {

using test::MenuAssets;
using test::MenuCatalogue;
using test::MenuGame;
using test::MenuScenario;

std::string TextOf(Label* l) { return l ? l->text() : "<no label>"; }

TEST(LevelRows, ShowTheirLevelByTheRowRules) {
    MenuScenario g({
        {"KEY_LEVEL_STAR0", 2},                          // unlocked at every start, two stars
        {"KEY_LEVEL_STAR3", 3},                          // locked: its stored stars are not shown
        {"KEY_LEVEL4", 1}, {"KEY_LEVEL_FAV4", 2},        // a favourite flag of 2 is no favourite
        {"KEY_LEVEL25", 1}, {"KEY_LEVEL_STAR25", 5}, {"KEY_LEVEL_FAV25", 1},
    });
    struct Case {
        int level;
        const char *id, *head, *name, *singer, *stars, *fav, *badge;
        bool unlocked;
    };
    const Case cases[] = {
        {0, "1", "<sprite=0>", "Starlight Waltz", "CorvaleOriginal", "<sprite=2>", "<sprite=0>", "", true},
        {1, "2", "<sprite=1>", "Midnight Rain", "NimbretteOriginal", "<sprite=0>", "<sprite=0>", "<sprite=0>", true},
        {2, "3", "<sprite=2>", "Paper Moon", "OstrandOriginal", "<sprite=0>", "<sprite=0>", "<sprite=1>", false},
        {3, "4", "<sprite=3>", "Velvet Road", "LumaireOriginal", "<sprite=0>", "<sprite=0>", "<sprite=2>", false},
        {4, "5", "<sprite=4>", "Blue Lanterns", "CorvaleOriginal", "<sprite=0>", "<sprite=0>", "<sprite=0>", true},
        {18, "19", "<sprite=18>", "Song 18", "LumaireOriginal", "<sprite=0>", "<sprite=0>", "", false},
        {19, "20", "<sprite=19>", "Song 19", "NimbretteOriginal", "<sprite=0>", "<sprite=0>", "", false},
        {25, "26", "<sprite=19>", "Song 25", "CorvaleOriginal", "<sprite=5>", "<sprite=1>", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        InfoLevel* row = g.Row(c.level);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->idLevel, c.level);
        EXPECT_EQ(TextOf(row->ID), c.id);
        EXPECT_EQ(TextOf(row->HEAD), c.head);
        EXPECT_EQ(TextOf(row->NAMESONG), c.name);
        EXPECT_EQ(TextOf(row->SINGER), c.singer);
        EXPECT_EQ(TextOf(row->BESTSTAR), c.stars);
        EXPECT_EQ(TextOf(row->FAV), c.fav);
        EXPECT_EQ(TextOf(row->STATUS), c.badge);
        EXPECT_EQ(row->iFav, c.fav == std::string("<sprite=1>") ? 1 : 0);
        EXPECT_EQ(row->isFav, row->iFav == 1);
        EXPECT_EQ(row->ButtonPlay->activeSelf(), c.unlocked);
        EXPECT_EQ(row->ButtonAds->activeSelf(), !c.unlocked);
    }
}

TEST(FavouritesPage, IsEmptyWithoutFavouritesAndListsThemInCatalogueOrder) {
    MenuScenario g;
    g.Click("ButtonMenuTop4");
    EXPECT_TRUE(g.list->isScnFav);
    EXPECT_TRUE(g.Listed().empty());
    for (GameObject* row : g.list->Rows()) EXPECT_FALSE(row->activeSelf()) << "an empty page shows no row";

    g.Click("ButtonMenuTop0");
    g.PressInRow(7, "ButtonFAV");
    g.PressInRow(2, "ButtonFAV");
    EXPECT_EQ(g.E().store.GetInt("KEY_LEVEL_FAV7"), 1);
    EXPECT_EQ(g.E().store.GetInt("KEY_LEVEL_FAV2"), 1);
    g.Click("ButtonMenuTop4");
    EXPECT_EQ(g.Listed(), (std::vector<int>{2, 7})) << "catalogue order, not the order they were marked";
    EXPECT_EQ(TextOf(g.Row(2)->NAMESONG), "Paper Moon");
    EXPECT_EQ(TextOf(g.Row(7)->FAV), "<sprite=1>");
}

TEST(FavouritesPage, TheHeartLeavesTheRowOnAllAndRemovesItOnTheFavouritesPage) {
    MenuScenario g({{"KEY_LEVEL_FAV2", 1}, {"KEY_LEVEL_FAV7", 1}});
    const auto all = g.Listed();
    ASSERT_EQ(all.size(), MenuCatalogue().size());
    g.Sounds();
    g.PressInRow(7, "ButtonFAV");
    EXPECT_EQ(g.Listed(), all) << "on All the row stays";
    InfoLevel* row = g.Row(7);
    EXPECT_EQ(TextOf(row->FAV), "<sprite=0>");
    EXPECT_FALSE(row->isFav);
    EXPECT_EQ(g.E().store.GetInt("KEY_LEVEL_FAV7"), 0);
    EXPECT_EQ(MenuGame::Count(g.Sounds(), "sfx/Click"), 1);
    g.PressInRow(7, "ButtonFAV");
    EXPECT_EQ(TextOf(g.Row(7)->FAV), "<sprite=1>");

    g.Click("ButtonMenuTop4");
    ASSERT_EQ(g.Listed(), (std::vector<int>{2, 7}));
    g.PressInRow(2, "ButtonFAV");
    EXPECT_EQ(g.Listed(), (std::vector<int>{7}));
    EXPECT_EQ(g.E().store.GetInt("KEY_LEVEL_FAV2"), 0);
    GameObject* first = nullptr;
    for (GameObject* r : g.list->Rows())
        if (g.list->EntryOf(r) == 0) first = r;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(TextOf(first->GetComponent<InfoLevel>()->NAMESONG), "Song 7") << "the top row now shows the next favourite";
}

// The results screen's heart takes the mark away; back on the menu the rows made for the page are refreshed: on the
// favourites page the level's row leaves, on All it stays with its heart off.
TEST(FavouritesPage, AFavouriteRemovedOnTheResultsLeavesThePageOnTheReturn) {
    for (int tab : {4, 0}) {
        SCOPED_TRACE("top tab " + std::to_string(tab));
        MenuScenario g({{"KEY_LEVEL_FAV0", 1}, {"KEY_LEVEL_FAV1", 1}});
        g.Click("ButtonMenuTop" + std::to_string(tab));
        const auto before = g.Listed();
        g.PressInRow(0, "ButtonPlay");
        ASSERT_TRUE(g.WaitUntilPressable("ButtonOriginal", 2));
        g.LoseToTheResults();
        ASSERT_TRUE(g.Active("FavOn")) << "the results show the level as a favourite";
        g.Click("Fav");
        ASSERT_EQ(g.E().store.GetInt("KEY_LEVEL_FAV0"), 0);
        g.HomeToTheMenu();
        ASSERT_TRUE(g.WaitUntilPressable("ButtonPlaying", 1));
        if (tab == 4) {
            EXPECT_EQ(g.Listed(), (std::vector<int>{1}));
        } else {
            EXPECT_EQ(g.Listed(), before);
            EXPECT_EQ(TextOf(g.Row(0)->FAV), "<sprite=0>");
        }
    }
}

// The ad button asks for a rewarded ad and changes nothing else; once the reward is paid (here a few frames later,
// as the ad controller pays on its own next frame) the level is unlocked for good and played at once.
TEST(LockedRows, ARewardedAdUnlocksTheLevelForGoodAndPlaysIt) {
    const auto dir = std::filesystem::path(::testing::TempDir()) / ("keyfall-unlock-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    MenuAssets assets(MenuCatalogue());
    {
        SqliteStore store(dir / "progress.db");
        MenuGame g(assets.root, {}, &store);
        AdsManager* ads = AdsManager::instance;
        ASSERT_NE(ads, nullptr);
        ads->idReward = -1;
        g.Sounds();
        g.PressInRow(5, "ButtonAds");
        EXPECT_EQ(ads->idReward, 0) << "the ad controller is asked for a level unlock";
        ASSERT_TRUE(ads->LevelPlay);
        InfoLevel* row = g.Row(5);
        ASSERT_NE(row, nullptr);
        const auto pay = ads->LevelPlay;   // what the ad controller keeps until the reward is earned
        EXPECT_EQ(MenuGame::Count(g.Sounds(), "sfx/Click"), 1);
        g.Frames(3);
        EXPECT_EQ(store.GetInt("KEY_LEVEL5"), 0) << "nothing changes before the reward";
        EXPECT_TRUE(row->ButtonAds->activeSelf());
        EXPECT_FALSE(g.Active("Loader"));

        pay();
        EXPECT_EQ(store.GetInt("KEY_LEVEL5"), 1);
        EXPECT_TRUE(row->ButtonPlay->activeSelf());
        EXPECT_FALSE(row->ButtonAds->activeSelf());
        EXPECT_EQ(MenuGame::Count(g.Sounds(), "sfx/ClickPlay"), 1);
        ASSERT_TRUE(g.WaitUntilPressable("ButtonOriginal", 2)) << "the play screen opens";
        EXPECT_EQ(DataManager::instance->idLevelSelected, 5);
        EXPECT_EQ(store.GetInt("KEY_LEVEL_SELECTED"), 5);
        EXPECT_EQ(ModeGame::instance->txtNamesong->text(), "6. Silver Tide");
    }
    {
        SqliteStore store(dir / "progress.db");
        MenuGame g(assets.root, {}, &store);
        InfoLevel* row = g.Row(5);
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->ButtonPlay->activeSelf()) << "a second run still has the level unlocked";
        EXPECT_FALSE(row->ButtonAds->activeSelf());
        EXPECT_TRUE(g.Row(2)->ButtonAds->activeSelf()) << "other locked levels stay locked";
    }
    std::filesystem::remove_all(dir);
}

// A category change between the request and the reward takes the row away (a new category gets rows of its own):
// the watched ad still unlocks the level and plays it.
TEST(LockedRows, TheRewardStillPaysWhenTheRowWentWithACategoryChange) {
    MenuScenario g;
    ASSERT_NE(AdsManager::instance, nullptr);
    AdsManager::instance->LevelPlay = nullptr;
    g.PressInRow(6, "ButtonAds");
    ASSERT_TRUE(AdsManager::instance->LevelPlay);
    const auto pay = AdsManager::instance->LevelPlay;
    g.Click("ButtonMenuTop1");
    g.Frames(2);   // the old rows are gone by now
    pay();
    EXPECT_EQ(g.E().store.GetInt("KEY_LEVEL6"), 1);
    ASSERT_TRUE(g.WaitUntilPressable("ButtonOriginal", 2)) << "the play screen opens";
    EXPECT_EQ(DataManager::instance->idLevelSelected, 6);
    EXPECT_EQ(ModeGame::instance->txtNamesong->text(), "7. Song 6");
}

// Three thousand levels: the list makes the rows its view needs once, and a finger's or the mouse's drag and fling
// carry it through the catalogue with every row in view showing its own entry.
TEST(LevelListWheel, TheMouseWheelOverTheSongListScrollsItARowANotch) {
    MenuAssets assets(MenuCatalogue());
    MenuGame g(assets.root);
    g.E().input.platform = RuntimePlatform::Desktop;
    ListLevelV2* list = g.list;
    const float pitch = list->rowHeight + list->spacing;
    const Vector2 overList = g.E().camera.WorldToScreenPoint(list->gameObject->WorldPosition());
    ASSERT_FLOAT_EQ(list->ScrollPosition(), 0.f);
    for (int notch = 0; notch < 3; ++notch) {
        g.E().input.Wheel(overList, -1);
        g.Frames(1);
    }
    EXPECT_FLOAT_EQ(list->ScrollPosition(), 3 * pitch);
    // The row at the top of the view shows the fourth entry of the list.
    const auto listed = g.Listed();
    bool topShown = false;
    for (GameObject* row : list->Rows())
        if (list->EntryOf(row) == 3) {
            topShown = true;
            EXPECT_EQ(row->GetComponent<InfoLevel>()->NAMESONG->text(), MenuCatalogue()[static_cast<size_t>(listed[3])].name);
        }
    EXPECT_TRUE(topShown);
    g.E().input.Wheel(overList, 2);
    g.Frames(1);
    EXPECT_FLOAT_EQ(list->ScrollPosition(), pitch);

    // Over the last-played panel, above the list: the list stays.
    GameObject* panel = g.E().Find("ButtonPlaying", true);
    ASSERT_NE(panel, nullptr);
    g.E().input.Wheel(g.E().camera.WorldToScreenPoint(panel->WorldPosition()), -1);
    g.Frames(1);
    EXPECT_FLOAT_EQ(list->ScrollPosition(), pitch);
}

class LongCatalogue : public ::testing::TestWithParam<RuntimePlatform> {};

TEST_P(LongCatalogue, IsFlungThroughWithTheRowsTheViewNeeds) {
    std::vector<test::MenuLevel> levels;
    for (int i = 0; i < 3000; ++i) levels.push_back({"Song " + std::to_string(i)});
    MenuAssets assets(levels);
    MenuGame g(assets.root);
    g.E().input.platform = GetParam();
    ListLevelV2* list = g.list;
    const float view = list->gameObject->Size().y;
    const size_t rows = static_cast<size_t>(std::ceil(view / (list->rowHeight + list->spacing))) + 1;
    ASSERT_EQ(list->Rows().size(), rows);
    std::set<const GameObject*> made(list->Rows().begin(), list->Rows().end());

    // Drag upwards quickly and let go: the content follows and then flings on towards the end.
    const Vector2 centre = g.E().camera.WorldToScreenPoint(list->gameObject->WorldPosition());
    auto down = [&](Vector2 p) {
        if (GetParam() == RuntimePlatform::Android) g.E().input.TouchDown(5, p);
        else g.E().input.MouseDown(p);
    };
    auto move = [&](Vector2 p) {
        if (GetParam() == RuntimePlatform::Android) g.E().input.TouchMove(5, p);
        else g.E().input.MouseMove(p);
    };
    auto up = [&](Vector2 p) {
        if (GetParam() == RuntimePlatform::Android) g.E().input.TouchUp(5);
        else g.E().input.MouseUp(p);
    };
    int flings = 0;
    float last = list->ScrollPosition();
    for (int n = 0; n < 400 && list->ScrollPosition() < list->MaxScroll(); ++n) {
        Vector2 p = centre + Vector2{0, 300};
        down(p);
        g.Frames(1);
        for (int i = 0; i < 6; ++i) {
            p.y -= 100;
            move(p);
            g.Frames(1);
        }
        up(p);
        g.Frames(1);
        EXPECT_GT(std::abs(list->Velocity()), 0.f) << "a quick drag flings";
        ++flings;
        for (int f = 0; f < 40 && list->Velocity() != 0; ++f) g.Frames(1);
        EXPECT_GT(list->ScrollPosition(), last);
        last = list->ScrollPosition();
        for (GameObject* row : list->Rows()) {
            EXPECT_TRUE(made.count(row)) << "no row is made while scrolling";
            const int entry = list->EntryOf(row);
            if (entry >= 0) {
                EXPECT_EQ(row->GetComponent<InfoLevel>()->NAMESONG->text(), "Song " + std::to_string(entry));
            }
        }
    }
    EXPECT_FLOAT_EQ(list->ScrollPosition(), list->MaxScroll()) << "the end of the catalogue is reached after " << flings;
    EXPECT_EQ(list->Rows().size(), rows);
}

INSTANTIATE_TEST_SUITE_P(FingerAndMouse, LongCatalogue, ::testing::Values(RuntimePlatform::Android, RuntimePlatform::Desktop),
                         [](const auto& info) { return info.param == RuntimePlatform::Android ? "Finger" : "Mouse"; });

}  // namespace
}  // namespace kf
