// A catalogue that cannot be read: one log line naming it and the fault, the error screen instead of the menu, and a
// progress store exactly as it was (even when a migration was due, which would otherwise delete it).
#include <gtest/gtest.h>

#include "catalogue/DataManager.h"
#include "support/CatalogueTestKit.h"

namespace kf {
namespace {

using test::CatalogueGame;
using test::LogCapture;

struct BadCase {
    const char* resource;
    const char* fault;   // part of the log line
};

const BadCase kBadCatalogues[] = {
    {"bad/not-json", "not a JSON document"},
    {"bad/not-object", "not a JSON object"},
    {"bad/no-level", "no \"Level\" array"},
    {"bad/level-not-array", "\"Level\" is not an array"},
    {"bad/empty-level", "has no entries"},
    {"bad/id-gap", "Level[1]: \"id\" is 3, it must be 2"},
    {"bad/id-zero-based", "Level[0]: \"id\" is 0, it must be 1"},
    {"bad/price-not-integer", "Level[1]: \"price\" is not a 32-bit integer"},
    {"bad/name-missing", "Level[0]: \"name\" is missing"},
    {"bad/ids-too-many", "Level[0]: \"ids\" is not an array of at most 1 ids"},
    {"bad/ids-twice", "Level[1]: \"ids\" gives id 1 of order 1 twice"},
    {"bad/no-such-file", "no catalogue resource"},
};

class BadCatalogue : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadCatalogue, LogsOnceShowsTheErrorScreenAndKeepsTheStore) {
    const BadCase& c = GetParam();
    // A store from an older data version: a readable catalogue would migrate (and so wipe) it.
    MemoryStore store;
    store.SetInt("KEY_OPENGAME", 300);
    store.SetInt("KEY_LEVEL5", 1);
    store.SetInt("KEY_LEVEL7", 1);
    store.SetInt("KEY_GOLD", 500);
    store.SetInt("KEY_LEVEL_FAV5", 1);
    store.SetInt("KEY_LEVEL_SELECTED", 4);
    const auto before = store.All();

    // This run: the broken catalogue.
    {
        LogCapture log;
        CatalogueGame game(&store);
        DataManager& dm = game.Start(c.resource);

        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find(std::string("catalogue ") + c.resource), std::string::npos) << log.lines[0];
        EXPECT_NE(log.lines[0].find(c.fault), std::string::npos) << log.lines[0];
        EXPECT_TRUE(dm.IsCatalogueBroken());
        EXPECT_NE(dm.CatalogueError().find(c.fault), std::string::npos);
        EXPECT_TRUE(game.error->activeSelf());
        EXPECT_FALSE(game.menu->activeSelf());
        EXPECT_EQ(game.listLoads, 0);
        EXPECT_TRUE(DataManager::listLevels.empty());
        EXPECT_TRUE(dm.lstID_All.empty());
        EXPECT_EQ(store.All(), before);
    }

    // A later run with a good catalogue migrates as usual: the unlocks survive, the rest goes.
    CatalogueGame fixed(&store);
    fixed.Start("catalogue");
    EXPECT_EQ(store.GetInt("KEY_OPENGAME"), 301);
    EXPECT_EQ(store.GetInt("KEY_LEVEL5"), 1);
    EXPECT_EQ(store.GetInt("KEY_LEVEL7"), 1);
    EXPECT_EQ(store.GetInt("KEY_GOLD"), 0);
}

TEST_P(BadCatalogue, CurrentStoreIsUntouchedToo) {
    MemoryStore store;
    store.SetInt("KEY_OPENGAME", 301);
    store.SetInt("KEY_RATE", 301);
    store.SetInt("KEY_LEVEL3", 1);
    store.SetInt("KEY_LEVEL_SELECTED", 3);
    const auto before = store.All();
    LogCapture log;
    CatalogueGame game(&store);
    game.Start(GetParam().resource);
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(store.All(), before);
    // The menu's accessors still answer from the store without a catalogue.
    EXPECT_EQ(game.dm->GetLevel(3), 1);
    InfoLevelPL panel = game.dm->GetInfoSongPL();
    EXPECT_EQ(panel.nameSong, "");
    EXPECT_EQ(panel.BestScore, "Bestscore: 0");
}

INSTANTIATE_TEST_SUITE_P(Cases, BadCatalogue, ::testing::ValuesIn(kBadCatalogues),
                         [](const ::testing::TestParamInfo<BadCase>& info) {
                             std::string name = std::string(info.param.resource).substr(4);
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

}  // namespace
}  // namespace kf
