// The catalogue load and the progress rules of DataManager: badges and categories, first start and migration, best
// results across modes, the rate prompt's schedule and the last-played texts.
#include <gtest/gtest.h>

#include <map>

#include "catalogue/CatalogueReader.h"
#include "catalogue/DataManager.h"
#include "support/CatalogueTestKit.h"

namespace kf {
namespace {

using test::CatalogueGame;

// A catalogue of one song with id and rank fixed, so a test varies only status and price. The
// singer is pasted in unescaped: a quote or backslash in it would break the JSON.
std::string OneLevel(int status, int price, const std::string& singer = "Ostrand") {
    return R"({"Level":[{"id":1,"name":"Song","singer":")" + singer + R"(","status":)" + std::to_string(status) +
           R"(,"rank":4,"price":)" + std::to_string(price) + "}]}";
}

// A price below 100 gives badge 2 and a place in Hot whatever status was authored, even for -5.
// From 100 up the song is not hot, an authored 2 falls to 1, and the other authored values in the
// rows stay. The rows at 99 and 100 hold that edge.
TEST(CatalogueBadge, DerivedStatusAndHotCategory) {
    struct Row { int status, price, derived; bool hot; };
    const Row rows[] = {
        {0, 50, 2, true}, {1, 99, 2, true}, {2, 100, 1, false}, {2, 150, 1, false},
        {1, 300, 1, false}, {0, 300, 0, false}, {3, 300, 3, false}, {3, -5, 2, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("status " + std::to_string(r.status) + " price " + std::to_string(r.price));
        CatalogueRead read = CatalogueReader::Read(OneLevel(r.status, r.price));
        ASSERT_TRUE(read.Ok()) << read.error;
        const InfoDataLevel& level = read.catalogue.levels.at(0);
        EXPECT_EQ(level.status, r.derived);
        EXPECT_EQ(level.typeprice, r.hot ? 1 : 0);
        // Only the badge is derived: price and rank come through as authored, a negative price
        // included.
        EXPECT_EQ(level.price, r.price);
        EXPECT_EQ(level.rank, 4);
        EXPECT_EQ(read.catalogue.lstID_Hot.size(), r.hot ? 1u : 0u);
        // The category lists hold indices from 0, not ids, so the song with id 1 is listed as 0. A
        // hot song is in the full list as well.
        EXPECT_EQ(read.catalogue.lstID_All, std::vector<int32_t>{0});
    }
}

TEST(CatalogueLoad, FillsRecordsAndCategoriesInCatalogueOrder) {
    CatalogueGame game;
    DataManager& dm = game.Start();
    ASSERT_FALSE(dm.IsCatalogueBroken());
    // listLevels is reached through the class, not through dm, so every DataManager in the process
    // shares it.
    ASSERT_EQ(DataManager::listLevels.size(), 10u);
    // Index 2 holds id 3. Its price of 99 makes it badge 2 and hot (the last field), while 100 in
    // the next record gives badge 1 and not hot.
    EXPECT_EQ(DataManager::listLevels[2], InfoDataLevel(3, 3, "Edge Ninety Nine", "Nimbrette", 2, 3, 99, 1));
    EXPECT_EQ(DataManager::listLevels[3], InfoDataLevel(4, 4, "Edge Hundred", "Ostrand", 1, 4, 100, 0));
    EXPECT_EQ(dm.lstID_All, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(dm.lstID_Hot, (std::vector<int32_t>{1, 2, 6}));
    // "corvale" (index 4) and "Nimbrette " (index 5) are in neither featured list; index 6 is Hot and Corvale's.
    EXPECT_EQ(dm.lstID_Tessan, (std::vector<int32_t>{0, 6}));
    // This list goes by the singer: index 2, checked above, is by Nimbrette. The entry with a
    // trailing space stays out, so names are matched exactly, without trimming.
    EXPECT_EQ(dm.lstID_Velmora, (std::vector<int32_t>{2, 7}));
    EXPECT_EQ(DataManager::listLevels[7].status, 1);   // authored 2 at price 150
    // The menu is on before the level list loads, and the list loads once.
    EXPECT_TRUE(game.menu->activeSelf());
    EXPECT_EQ(game.listLoads, 1);
    // The check on the menu after Start cannot tell which came first; this flag is about the
    // moment the list loaded.
    EXPECT_TRUE(game.menuActiveAtListLoad);
    EXPECT_FALSE(game.error->activeSelf());
}

TEST(CatalogueLoad, EveryStartUnlocksTheFirstTwoAndSelectsLevelZero) {
    MemoryStore store;
    // Both versions are already current, so neither the migration nor the rate reset runs and the
    // changes below come from an ordinary start.
    store.SetInt("KEY_OPENGAME", 301);
    store.SetInt("KEY_RATE", 301);
    store.SetInt("KEY_LEVEL_SELECTED", 6);
    store.SetInt("KEY_LEVEL0", 0);
    CatalogueGame game(&store);
    DataManager& dm = game.Start();
    EXPECT_EQ(store.GetInt("KEY_LEVEL0"), 1);
    EXPECT_EQ(store.GetInt("KEY_LEVEL1"), 1);
    EXPECT_EQ(store.GetInt("KEY_LEVEL2"), 0);
    // The stored selection of 6 does not survive Start. A test that needs to see a kept selection
    // has to stop at Create.
    EXPECT_EQ(store.GetInt("KEY_LEVEL_SELECTED"), 0);
    EXPECT_EQ(dm.idLevelSelected, 0);
}

// The unlock of the first two levels does not look at the catalogue's size: KEY_LEVEL1 is written
// though index 1 has no song here.
TEST(CatalogueLoad, SingleEntryCatalogueStillWritesLevelOne) {
    CatalogueGame game;
    game.Start("single");
    ASSERT_EQ(DataManager::listLevels.size(), 1u);
    EXPECT_EQ(game.Store().GetInt("KEY_LEVEL1"), 1);
}

TEST(ProgressVersion, FirstStartOnANewDevice) {
    CatalogueGame game;
    DataManager& dm = game.Start();
    ProgressStore& s = game.Store();
    EXPECT_EQ(s.GetInt("KEY_OPENGAME"), 301);
    EXPECT_EQ(s.GetInt("KEY_RATE"), 301);
    EXPECT_TRUE(dm.GetItem(0));
    EXPECT_EQ(dm.GetItem_Selected(), 0);
    EXPECT_EQ(dm.GetGold(), 0);
    EXPECT_EQ(dm.GetGem(), 0);
    EXPECT_EQ(dm.GetLevel(0), 1);
    EXPECT_EQ(dm.GetLevel(1), 1);
    EXPECT_EQ(dm.GetLevel(2), 0);
    // With wait and count both 0 on a new device, the very first check already opens the prompt.
    dm.CheckShowRate();
    EXPECT_TRUE(game.rate->activeSelf());
}

TEST(ProgressVersion, MigrationKeepsOnlyUnlockedLevelsOfTheCatalogue) {
    // mkdtemp writes the directory's real name over the X's, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/keyfall-cat-XXXXXX";
    const std::filesystem::path dir = mkdtemp(tmpl);
    {
        SqliteStore store(dir / "progress.db");
        // One version behind 301, which is what sets off the migration. The rate version below is
        // current, so the cleared rate counters are the migration's doing too.
        store.SetInt("KEY_OPENGAME", 300);
        store.SetInt("KEY_RATE", 301);
        store.SetInt("KEY_RATE_SHOW", 6);
        store.SetInt("KEY_LEVEL5", 1);
        store.SetInt("KEY_LEVEL7", 1);
        store.SetInt("KEY_LEVEL12", 1);   // beyond the 10 levels of the catalogue
        store.SetInt("KEY_LEVEL8", 2);    // not an unlock
        store.SetInt("KEY_GOLD", 500);
        store.SetInt("KEY_GEM", 3);
        store.SetInt("KEY_LEVEL_FAV5", 1);
        store.SetInt("KEY_LEVEL_HIGHTSCORE5", 420);
        store.SetInt("KEY_ITEM3", 1);
        store.SetInt("KEY_ITEM_SELECTED", 3);
        CatalogueGame game(&store);
        DataManager& dm = game.Start();
        EXPECT_FALSE(dm.GetLevel_Fav(5));
        // The whole store is compared, so a key left behind fails as surely as a missing one. Of
        // the old values only the unlocks of levels 5 and 7 survive; gold, gems, favourites,
        // scores and bought items go, and item 0 is granted and selected afresh.
        const std::map<std::string, int32_t> expected{
            {"KEY_OPENGAME", 301}, {"KEY_RATE", 301}, {"KEY_RATE_COUNT", 0}, {"KEY_RATE_SHOW", 0},
            {"KEY_LEVEL0", 1}, {"KEY_LEVEL1", 1}, {"KEY_LEVEL5", 1}, {"KEY_LEVEL7", 1},
            {"KEY_ITEM0", 1}, {"KEY_ITEM_SELECTED", 0}, {"KEY_LEVEL_SELECTED", 0},
        };
        EXPECT_EQ(store.All(), expected);
    }
    // The migrated values are what the next run reads, and a second start changes nothing.
    SqliteStore reopened(dir / "progress.db");
    EXPECT_EQ(reopened.GetInt("KEY_LEVEL7"), 1);
    // Taken after the first store was closed, so it holds what reached the file, not what was only
    // in memory.
    const auto before = reopened.All();
    {
        CatalogueGame game(&reopened);
        game.Start();
    }
    EXPECT_EQ(reopened.All(), before);
    std::filesystem::remove_all(dir);
}

// Results go to the selected level only, and the comparison is strict: 120 again or 119 leaves
// 120, 121 replaces it.
TEST(ProgressEndGame, BestScoreReplacedOnlyByAHigherOne) {
    CatalogueGame game;
    DataManager& dm = game.Start();
    dm.SetLevel_Selected(3);
    EXPECT_EQ(game.Store().GetInt("KEY_LEVEL_SELECTED"), 3);
    dm.SetLevel_EndGame(120, 1);
    EXPECT_EQ(dm.GetLevel_HightScore(3), 120);
    dm.SetLevel_EndGame(120, 1);
    EXPECT_EQ(dm.GetLevel_HightScore(3), 120);
    dm.SetLevel_EndGame(119, 1);
    EXPECT_EQ(dm.GetLevel_HightScore(3), 120);
    // A game that ends with no stars still counts for the best score.
    dm.SetLevel_EndGame(121, 0);
    EXPECT_EQ(dm.GetLevel_HightScore(3), 121);
    EXPECT_EQ(dm.GetLevel_HightScore(2), 0);
}

// One number holds the best of both modes: Original counts as its stars (1 to 3), Challenge as 3
// plus its stars (3 to 6), and the higher one stays. So Challenge with 1 star gives 4, which
// Original's 3 cannot beat, and Challenge with 2 gives 5, which leaves a stored 6 alone.
TEST(ProgressEndGame, StarsCodeAcrossOriginalAndChallenge) {
    struct Game { bool original; int stars; int codeAfter; };
    const Game games[] = {
        {true, 1, 1}, {true, 3, 3}, {false, 0, 3}, {false, 1, 4}, {true, 2, 4}, {true, 3, 4}, {false, 3, 6}, {false, 2, 6},
    };
    CatalogueGame game;
    DataManager& dm = game.Start();
    dm.SetLevel_Selected(4);
    for (const Game& g : games) {
        SCOPED_TRACE(std::string(g.original ? "Original " : "Challenge ") + std::to_string(g.stars));
        dm.isModeOriginal = g.original;
        dm.SetLevel_EndGame(0, g.stars);
        EXPECT_EQ(dm.GetLevel_BestStar(4), g.codeAfter);
        EXPECT_EQ(dm.GetLevel_BestStar_Selected(), g.codeAfter);
    }
    EXPECT_EQ(dm.GetLevel_BestStar(5), 0);
}

TEST(ProgressEndGame, ChallengeWithoutStarsChangesNothingAtThreeOrMore) {
    CatalogueGame game;
    DataManager& dm = game.Start();
    dm.SetLevel_Selected(1);
    dm.isModeOriginal = true;
    dm.SetLevel_EndGame(10, 2);
    dm.isModeOriginal = false;
    dm.SetLevel_EndGame(5, 0);   // candidate 3 beats 2
    EXPECT_EQ(dm.GetLevel_BestStar(1), 3);
    // Now neither part can improve: the candidate 3 only equals the stored 3, and score 5 is below
    // the 10 of the first game. Comparing the whole store also catches a stray new key.
    const auto before = game.Store().All();
    dm.SetLevel_EndGame(5, 0);
    EXPECT_EQ(game.Store().All(), before);
}

// Each prompt sets the count back to 0 and adds 2 to the wait, and the prompt opens once the count
// has reached the wait. After the first, a wait of 2 skips two returns and opens on the third,
// return 4; then waits of 4 and 6 lead to 9 and 16.
TEST(ProgressRate, OpensOnReturnsOneFourNineAndSixteenOnly) {
    CatalogueGame game;
    DataManager& dm = game.Start();
    std::vector<int> opened;
    for (int ret = 1; ret <= 16; ++ret) {
        dm.CheckShowRate();
        if (game.rate->activeSelf()) {
            opened.push_back(ret);
            // Closed by hand, or the prompt would still be active on the next return and be
            // counted as opened again.
            game.rate->SetActive(false);
        }
    }
    EXPECT_EQ(opened, (std::vector<int>{1, 4, 9, 16}));
    // Without a rate prompt on the screen the counters still advance.
    dm.Rate = nullptr;
    // The wait is 8 after return 16, so the fifth prompt falls due on return 25 and leaves the
    // wait at 10 and the count at 0, even with nothing to show.
    for (int ret = 17; ret <= 25; ++ret) dm.CheckShowRate();
    EXPECT_EQ(game.Store().GetInt("KEY_RATE_SHOW"), 10);
    EXPECT_EQ(game.Store().GetInt("KEY_RATE_COUNT"), 0);
}

TEST(ProgressRate, ANewRateVersionResetsTheCounters) {
    MemoryStore store;
    store.SetInt("KEY_OPENGAME", 301);
    store.SetInt("KEY_RATE", 200);
    store.SetInt("KEY_RATE_SHOW", 8);
    store.SetInt("KEY_RATE_COUNT", 5);
    store.SetInt("KEY_GOLD", 70);
    CatalogueGame game(&store);
    // Create alone already runs the version checks; Start is not needed for the reset.
    game.Create();
    EXPECT_EQ(store.GetInt("KEY_RATE"), 301);
    EXPECT_EQ(store.GetInt("KEY_RATE_SHOW"), 0);
    EXPECT_EQ(store.GetInt("KEY_RATE_COUNT"), 0);
    EXPECT_EQ(store.GetInt("KEY_GOLD"), 70);   // same data version: no migration
}

TEST(ProgressFlags, OnlyAStoredOneCountsAsFavouriteOrOwned) {
    struct Row { int stored; bool fav; };
    CatalogueGame game;
    DataManager& dm = game.Start();
    // The 2 and the -1 matter most: a plain non-zero test would take them for a yes. Writing past
    // the setters also shows that the getters read the store each time.
    for (Row r : {Row{0, false}, Row{1, true}, Row{2, false}, Row{-1, false}}) {
        game.Store().SetInt("KEY_LEVEL_FAV3", r.stored);
        game.Store().SetInt("KEY_ITEM4", r.stored);
        EXPECT_EQ(dm.GetLevel_Fav(3), r.fav) << r.stored;
        EXPECT_EQ(dm.GetItem(4), r.fav) << r.stored;
    }
    dm.SetLevel_Fav(2, 1);
    EXPECT_TRUE(dm.GetLevel_Fav(2));
    dm.SetLevel_Fav(2, 0);
    EXPECT_FALSE(dm.GetLevel_Fav(2));
    // SetItem does two things: it marks the item as owned and selects it.
    dm.SetItem(5);
    EXPECT_TRUE(dm.GetItem(5));
    EXPECT_EQ(dm.GetItem_Selected(), 5);
    dm.SetItem_Selected(0);
    EXPECT_EQ(dm.GetItem_Selected(), 0);
}

// The setters do not stop at zero: 250 - 300 is kept as -50, so they cannot serve as a check that
// the player can afford something.
TEST(ProgressCurrency, GoldAndGemsAddWithoutALowerBound) {
    CatalogueGame game;
    DataManager& dm = game.Start();
    dm.SetGoldPlus(250);
    dm.SetGoldPlus(-300);
    EXPECT_EQ(dm.GetGold(), -50);
    dm.SetGemPlus(-1);
    EXPECT_EQ(dm.GetGem(), -1);
}

TEST(ProgressCurrency, SumsNearTheEndsOfTheRangeStopThereInsteadOfWrapping) {
    struct Case {
        int32_t stored, plus, expected;
    };
    // Signed overflow is undefined in C++, so the limit has to be applied before a 32-bit sum is
    // formed. Two rows must not be clamped early: INT32_MAX + INT32_MIN is -1, and 2147483600 + 47
    // lands exactly on INT32_MAX.
    const Case cases[] = {
        {2147483600, 100, INT32_MAX},   {INT32_MAX, 1, INT32_MAX},          {-2147483600, -100, INT32_MIN},
        {INT32_MIN, -1, INT32_MIN},     {INT32_MAX, INT32_MIN, -1},         {2147483600, 47, INT32_MAX},
    };
    CatalogueGame game;
    DataManager& dm = game.Start();
    for (const auto& c : cases) {
        game.Store().SetInt("KEY_GOLD", c.stored);
        game.Store().SetInt("KEY_GEM", c.stored);
        dm.SetGoldPlus(c.plus);
        dm.SetGemPlus(c.plus);
        EXPECT_EQ(dm.GetGold(), c.expected) << c.stored << " + " << c.plus;
        EXPECT_EQ(dm.GetGem(), c.expected) << c.stored << " + " << c.plus;
    }
    // The rate prompt's wait grows by two at each prompt: it stops at the top too.
    game.Store().SetInt("KEY_RATE_SHOW", INT32_MAX - 1);
    game.Store().SetInt("KEY_RATE_COUNT", INT32_MAX - 1);
    dm.CheckShowRate();
    EXPECT_EQ(game.Store().GetInt("KEY_RATE_SHOW"), INT32_MAX);
    EXPECT_EQ(game.Store().GetInt("KEY_RATE_COUNT"), 0);
}

TEST(ProgressLastPlayed, TextsOfTheSelectedLevel) {
    CatalogueGame game;
    DataManager& dm = game.Start();
    InfoLevelPL never = dm.GetInfoSongPL();
    EXPECT_EQ(never.nameSong, "1. First Light");
    EXPECT_EQ(never.BestScore, "Bestscore: 0");
    // The sprite number is the best-star code itself, 0 for a level never won. The number before
    // the name is the index plus one.
    EXPECT_EQ(never.BestStar, "<sprite=0>");

    dm.SetLevel_Selected(9);
    dm.isModeOriginal = false;
    // Two stars in Challenge are code 3 + 2, hence sprite 5 below.
    dm.SetLevel_EndGame(1234, 2);
    InfoLevelPL played = dm.GetInfoSongPL();
    EXPECT_EQ(played.nameSong, "10. Last One");
    EXPECT_EQ(played.BestScore, "Bestscore: 1234");
    EXPECT_EQ(played.BestStar, "<sprite=5>");
}

}  // namespace
}  // namespace kf
