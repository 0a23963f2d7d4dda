// Progress across a reordered catalogue: a store written against the catalogue before the reorder keeps every
// song's unlock, best score, best stars, favourite and the selection on that same song afterwards.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "catalogue/CatalogueReader.h"
#include "catalogue/DataManager.h"
#include "platform/Json.h"
#include "platform/ProgressStore.h"
#include "platform/Resources.h"
#include "support/CatalogueTestKit.h"
#include "tests/support/FullDisk.h"
#include "tests/support/TempDir.h"

namespace kf {
namespace {

using test::CatalogueGame;

void WriteCatalogue(const std::filesystem::path& dir, const std::string& text) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "catalogue.json") << text;
}

// Four songs in their first order, then the same songs reordered (Delta dropped, Echo new).
const char* kBefore = R"({"Level":[
  {"id":1,"name":"Alpha","singer":"Ostrand","status":0,"rank":1,"price":0},
  {"id":2,"name":"Bravo","singer":"Corvale","status":0,"rank":2,"price":200},
  {"id":3,"name":"Charlie","singer":"Nimbrette","status":0,"rank":3,"price":300},
  {"id":4,"name":"Delta","singer":"Ostrand","status":0,"rank":4,"price":400}]})";
const char* kAfter = R"({"Order":2,"Level":[
  {"id":1,"name":"Charlie","singer":"Nimbrette","status":0,"rank":1,"price":300,"was":3},
  {"id":2,"name":"Echo","singer":"Ostrand","status":0,"rank":2,"price":50},
  {"id":3,"name":"Alpha","singer":"Ostrand","status":0,"rank":3,"price":0,"was":1},
  {"id":4,"name":"Bravo","singer":"Corvale","status":0,"rank":4,"price":200,"was":2}]})";

TEST(CatalogueOrder, StoredProgressFollowsEachSongThroughTheReorderOnce) {
    test::TempDir dir("keyfall-order");
    MemoryStore store;
    {
        // Played under the first order: Charlie (index 2) won with 3 stars and is the favourite and the selection,
        // Bravo (index 1) has a score, Delta (index 3) was unlocked by an ad.
        WriteCatalogue(dir.path / "before", kBefore);
        CatalogueGame game(&store, dir.path / "before");
        DataManager& dm = game.Start();
        dm.SetLevel(2);
        dm.SetLevel(3);
        dm.SetLevel_Selected(2);
        dm.SetLevel_EndGame(900, 3);
        dm.SetLevel_Fav(2, 1);
        dm.SetLevel_Selected(1);
        dm.SetLevel_EndGame(150, 1);
        dm.SetLevel_Selected(2);
        dm.SetGoldPlus(77);
    }
    ASSERT_EQ(store.GetInt("KEY_LEVEL_STAR2"), 3);
    ASSERT_EQ(store.GetInt("KEY_LEVEL_SELECTED"), 2);

    WriteCatalogue(dir.path / "after", kAfter);
    test::LogCapture log;
    {
        CatalogueGame game(&store, dir.path / "after");
        DataManager& dm = game.Create();
        // Charlie is now index 0, Alpha 2, Bravo 3.
        EXPECT_EQ(dm.GetLevel_BestStar(0), 3);
        EXPECT_EQ(dm.GetLevel_HightScore(0), 900);
        EXPECT_TRUE(dm.GetLevel_Fav(0));
        EXPECT_EQ(dm.GetLevel_HightScore(3), 150);
        EXPECT_EQ(dm.GetLevel_BestStar(3), 1);
        EXPECT_EQ(dm.GetLevel(0), 1);
        EXPECT_EQ(dm.GetLevel(2), 1) << "Alpha's unlock moved with it";
        EXPECT_EQ(dm.GetLevel(3), 1) << "Bravo's unlock moved with it";
        // Echo, new at index 1, inherits nothing from the song that stood there.
        EXPECT_EQ(dm.GetLevel_HightScore(1), 0);
        EXPECT_EQ(dm.GetLevel_BestStar(1), 0);
        EXPECT_EQ(store.GetInt("KEY_LEVEL_SELECTED"), 0) << "the selection is still Charlie";
        EXPECT_EQ(dm.GetGold(), 77) << "keys that are not a level's stay";
    }
    EXPECT_TRUE(log.Contains("catalogue order 2")) << "the move is logged";
    EXPECT_TRUE(log.Contains("no longer shipped")) << "Delta's keys are dropped, and the log says so";
    for (const auto& [key, value] : store.All())
        EXPECT_EQ(key.find("KEY_LEVEL_STAR2"), std::string::npos) << key << " left behind at Charlie's old index";

    // The next start finds the store already in the new order and moves nothing again.
    const auto moved = store.All();
    {
        CatalogueGame game(&store, dir.path / "after");
        game.Create();
    }
    EXPECT_EQ(store.All(), moved);
}

// A catalogue in order 2 whose songs stood in the reverse order before: every index moves, so a move made twice shows.
std::string ReversedCatalogue(int n) {
    std::string text = R"({"Order":2,"Level":[)";
    for (int p = 0; p < n; ++p) {
        if (p > 0) text += ',';
        text.append(R"({"id":)").append(std::to_string(p + 1)).append(R"(,"name":"Song )").append(std::to_string(p));
        text.append(R"(","singer":"Ostrand","status":0,"rank":1,"price":300,"was":)").append(std::to_string(n - p)).append("}");
    }
    return text + "]}";
}

// A store of an older data version that already follows order 2: the migration keeps its unlocked levels where they
// are, and keeps the order they follow with them, so the order move leaves them alone.
TEST(CatalogueOrder, AVersionChangeOnAStoreAlreadyInOrderMovesNoUnlockAgain) {
    test::TempDir dir("keyfall-order");
    WriteCatalogue(dir.path, ReversedCatalogue(24));
    MemoryStore store;
    for (const auto& [k, v] : std::map<std::string, int32_t>{{"KEY_OPENGAME", 300}, {"KEY_CATALOGUE_ORDER", 2}, {"KEY_LEVEL5", 1},
                                                             {"KEY_LEVEL7", 1}, {"KEY_GOLD", 500}, {"KEY_LEVEL_FAV7", 1}})
        store.SetInt(k, v);
    CatalogueGame game(&store, dir.path);
    game.Start();
    EXPECT_EQ(store.All(), (std::map<std::string, int32_t>{{"KEY_OPENGAME", 301}, {"KEY_CATALOGUE_ORDER", 2}, {"KEY_LEVEL0", 1},
                                                          {"KEY_LEVEL1", 1}, {"KEY_LEVEL5", 1}, {"KEY_LEVEL7", 1},
                                                          {"KEY_LEVEL_SELECTED", 0}, {"KEY_ITEM0", 1}, {"KEY_ITEM_SELECTED", 0},
                                                          {"KEY_RATE", 301}, {"KEY_RATE_COUNT", 0}, {"KEY_RATE_SHOW", 0}}));
}

// The move lands in a batch the disk has no room for: the store keeps it for the run, and the log says the keys moved
// for this run only, not that they moved on the device.
TEST(CatalogueOrder, AMoveTheDiskHasNoRoomForIsKeptForTheRunAndLoggedSo) {
    test::FullDisk disk;
    test::TempDir dir("keyfall-order");
    WriteCatalogue(dir.path / "after", kAfter);
    const auto file = dir.path / "progress.db";
    SqliteStore store(file);
    for (const auto& [k, v] : std::map<std::string, int32_t>{{"KEY_OPENGAME", 301}, {"KEY_RATE", 301}, {"KEY_LEVEL2", 1},
                                                             {"KEY_LEVEL_HIGHTSCORE2", 900}})
        store.SetInt(k, v);
    test::FullDisk::Fill();
    test::LogCapture log;
    {
        CatalogueGame game(&store, dir.path / "after");
        DataManager& dm = game.Create();
        EXPECT_EQ(dm.GetLevel_HightScore(0), 900) << "Charlie's score moved with it, in memory";
    }
    EXPECT_EQ(store.Problem(), ProgressStore::SaveProblem::StorageFull);
    std::string moved;
    for (const auto& line : log.lines)
        if (line.find("level keys moved") != std::string::npos) moved = line;
    EXPECT_NE(moved.find("for this run"), std::string::npos) << moved;
    test::FullDisk::Free();
    store.SetInt("KEY_GEM", 0);
    EXPECT_EQ(store.Problem(), ProgressStore::SaveProblem::None);
    EXPECT_EQ(SqliteStore(file).GetInt("KEY_LEVEL_HIGHTSCORE0"), 900) << "saved with the next write";
}

TEST(CatalogueOrder, ABrokenCatalogueMovesNothing) {
    test::TempDir dir("keyfall-order");
    MemoryStore store;
    store.SetInt("KEY_OPENGAME", 301);
    store.SetInt("KEY_RATE", 301);
    store.SetInt("KEY_RATE_COUNT", 2);
    store.SetInt("KEY_LEVEL_STAR2", 3);
    store.SetInt("KEY_LEVEL2", 1);
    const auto before = store.All();
    // "was" given twice: the catalogue cannot be read, so the store waits for one that can.
    WriteCatalogue(dir.path, R"({"Order":2,"Level":[
      {"id":1,"name":"A","singer":"Ostrand","status":0,"rank":1,"price":0,"was":3},
      {"id":2,"name":"B","singer":"Ostrand","status":0,"rank":2,"price":0,"was":3}]})");
    CatalogueGame game(&store, dir.path);
    game.Create();
    EXPECT_TRUE(game.dm->IsCatalogueBroken());
    EXPECT_NE(game.dm->CatalogueError().find("given twice"), std::string::npos) << game.dm->CatalogueError();
    EXPECT_EQ(store.All(), before);
}

// The shipped catalogue against a store kept in the order right before it: each level keyed under its "was" id's
// index comes out under the index its song has now.
TEST(CatalogueOrder, TheShippedReorderCarriesEveryLevelsProgress) {
    Resources resources(KF_ASSETS_DIR);
    auto text = resources.LoadText("catalogue");
    ASSERT_TRUE(text);
    CatalogueRead read = CatalogueReader::Read(*text);
    ASSERT_TRUE(read.Ok()) << read.error;
    const Catalogue& c = read.catalogue;
    ASSERT_GE(c.order, 2);
    MemoryStore store;
    store.SetInt("KEY_OPENGAME", 301);
    store.SetInt("KEY_RATE", 301);
    store.SetInt("KEY_CATALOGUE_ORDER", c.order - 1);
    // A distinct score per old index tells which song each value belonged to.
    for (size_t p = 0; p < c.levels.size(); ++p) {
        ASSERT_GT(c.was[p], 0) << c.levels[p].nameLevel << " has no earlier id";
        const std::string old = std::to_string(c.was[p] - 1);
        store.SetInt("KEY_LEVEL" + old, 1);
        store.SetInt("KEY_LEVEL_HIGHTSCORE" + old, 1000 + c.was[p]);
        store.SetInt("KEY_LEVEL_STAR" + old, c.was[p] % 7);
    }
    store.SetInt("KEY_LEVEL_SELECTED", c.was.back() - 1);
    {
        CatalogueGame game(&store, KF_ASSETS_DIR);
        DataManager& dm = game.Create();
        for (size_t p = 0; p < c.levels.size(); ++p) {
            SCOPED_TRACE(c.levels[p].nameLevel);
            const auto i = static_cast<int32_t>(p);
            EXPECT_EQ(dm.GetLevel_HightScore(i), 1000 + c.was[p]);
            EXPECT_EQ(dm.GetLevel_BestStar(i), c.was[p] % 7);
            EXPECT_EQ(dm.GetLevel(i), 1);
        }
    }
    EXPECT_EQ(store.GetInt("KEY_LEVEL_SELECTED"), static_cast<int32_t>(c.levels.size()) - 1);
    EXPECT_EQ(store.GetInt("KEY_CATALOGUE_ORDER"), c.order);
}

// The catalogues players had before (order 1 as first shipped, order 2 sorted by difficulty; kept as fixtures)
// against the shipped one: a store kept in either has every song's unlock, best score and best stars on that same
// song after the move, found by name, so a wrong "was" or "ids" in the shipped catalogue shows here.
TEST(CatalogueOrder, AStoreOfAnEarlierCatalogueMovesWithEverySongByName) {
    Resources shipped(KF_ASSETS_DIR);
    auto shippedText = shipped.LoadText("catalogue");
    ASSERT_TRUE(shippedText);
    const CatalogueRead now = CatalogueReader::Read(*shippedText);
    ASSERT_TRUE(now.Ok()) << now.error;
    for (const int order : {1, 2}) {
        SCOPED_TRACE("a store of order " + std::to_string(order));
        Resources before(std::filesystem::path(KF_TEST_FIXTURES) / "catalogue" / ("order" + std::to_string(order)));
        auto beforeText = before.LoadText("catalogue");
        ASSERT_TRUE(beforeText);
        const CatalogueRead old = CatalogueReader::Read(*beforeText);
        ASSERT_TRUE(old.Ok()) << old.error;
        ASSERT_EQ(old.catalogue.order, order);
        ASSERT_GT(now.catalogue.order, order);
        MemoryStore store;
        store.SetInt("KEY_OPENGAME", 301);
        store.SetInt("KEY_RATE", 301);
        if (order > 1) store.SetInt("KEY_CATALOGUE_ORDER", order);
        // A distinct score, stars from the name and an unlock for every other song.
        std::map<std::string, size_t> oldIndex;
        for (size_t p = 0; p < old.catalogue.levels.size(); ++p) {
            const InfoDataLevel& l = old.catalogue.levels[p];
            oldIndex[l.nameLevel] = p;
            const std::string i = std::to_string(p);
            store.SetInt("KEY_LEVEL_HIGHTSCORE" + i, 5000 + static_cast<int32_t>(p));
            store.SetInt("KEY_LEVEL_STAR" + i, static_cast<int32_t>(l.nameLevel.size() % 6) + 1);
            if (p % 2 == 0) store.SetInt("KEY_LEVEL" + i, 1);
        }
        const std::string selected = now.catalogue.levels.back().nameLevel;
        store.SetInt("KEY_LEVEL_SELECTED", static_cast<int32_t>(oldIndex.at(selected)));
        {
            CatalogueGame game(&store, KF_ASSETS_DIR);
            DataManager& dm = game.Create();
            for (size_t p = 0; p < now.catalogue.levels.size(); ++p) {
                const InfoDataLevel& l = now.catalogue.levels[p];
                SCOPED_TRACE(l.nameLevel);
                ASSERT_TRUE(oldIndex.count(l.nameLevel)) << "a song the players' catalogue did not have";
                const size_t was = oldIndex.at(l.nameLevel);
                const auto i = static_cast<int32_t>(p);
                EXPECT_EQ(dm.GetLevel_HightScore(i), 5000 + static_cast<int32_t>(was));
                EXPECT_EQ(dm.GetLevel_BestStar(i), static_cast<int32_t>(l.nameLevel.size() % 6) + 1);
                EXPECT_EQ(dm.GetLevel(i), was % 2 == 0 ? 1 : 0);
            }
        }
        EXPECT_EQ(store.GetInt("KEY_LEVEL_SELECTED"), static_cast<int32_t>(now.catalogue.levels.size()) - 1);
        EXPECT_EQ(store.GetInt("KEY_CATALOGUE_ORDER"), now.catalogue.order);
    }
}

}  // namespace
}  // namespace kf
