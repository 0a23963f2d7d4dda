// The shipped levels keep the content rules, read from the shipped charts through the game's own reader: each lasts
// 1 to 3 minutes and plays within 15 % of its tempo marking on the Original field, no stretch of it comes more than
// three times, most of it is new material, few of its rows are empty, the catalogue runs easy to hard, and only easy
// and middle songs are Hot.
#include <gtest/gtest.h>

#include <set>

#include "catalogue/CatalogueReader.h"
#include "gameplay/ChartReader.h"
#include "gameplay/PlayLayout.h"
#include "gameplay/SpawnNode.h"
#include "platform/Resources.h"
#include "tools/chart/ChartAnalysis.h"

namespace kf {
namespace {

struct Level {
    InfoDataLevel info;
    Chart chart;
    ChartLayout layout;
};

std::vector<Level> ShippedLevels() {
    std::vector<Level> out;
    Resources resources(KF_ASSETS_DIR);
    auto text = resources.LoadText("catalogue");
    EXPECT_TRUE(text) << "assets/catalogue.json is missing";
    if (!text) return out;
    CatalogueRead read = CatalogueReader::Read(*text);
    EXPECT_TRUE(read.Ok()) << read.error;
    for (const InfoDataLevel& info : read.catalogue.levels) {
        auto resource = resources.LoadText(ChartReader::ResourcePath(info.singer, info.nameLevel));
        EXPECT_TRUE(resource) << info.nameLevel << " has no chart";
        if (!resource) continue;
        ChartParse parse = ChartReader::Decode(*resource);
        EXPECT_TRUE(parse.Ok()) << info.nameLevel << ": " << parse.problem.reason;
        ChartLayoutInput in;
        in.sizeNode = PlayLayout::kSizeNode;
        ChartRead laid = ChartReader::ReadText(*resource, info.nameLevel, in);
        EXPECT_TRUE(laid.Ok()) << info.nameLevel << ": " << laid.problem.reason;
        if (parse.Ok() && laid.Ok()) out.push_back({info, std::move(parse.chart), std::move(laid.layout)});
    }
    return out;
}

TEST(ShippedLevels, EachLastsOneToThreeMinutesAtItsOwnTempo) {
    // The field's own numbers: UI units a second at Original speed and the height of a tile.
    const double speed = SpawnNode::kSpeedOriginal / PlayLayout::kScaleUI;
    const double tileSeconds = PlayLayout::kSizeNode / speed;
    const std::vector<Level> levels = ShippedLevels();
    ASSERT_GE(levels.size(), 30u);
    for (const Level& l : levels) {
        SCOPED_TRACE(l.info.nameLevel);
        const InfoDataTiles& first = l.layout.lstTiles.front();
        const InfoDataTiles& last = l.layout.lstTiles.back();
        const double seconds = (static_cast<double>(last.yPos) + last.duration - first.yPos) / speed;
        EXPECT_GE(seconds, 60.0);
        EXPECT_LE(seconds, 180.0);
        // A beat is 480 ticks; a tile scrolls by in tileSeconds and spans tickPerTile ticks.
        ASSERT_GT(l.chart.bpm, 0) << "no tempo marking";
        const double playedBpm = 60.0 / (480.0 / l.chart.tickPerTile * tileSeconds);
        EXPECT_NEAR(playedBpm / l.chart.bpm, 1.0, 0.15) << "plays at " << playedBpm << " against " << l.chart.bpm;
        // Notes sound where the chart puts them: every delayed note within the tile that plays it (a long tile
        // holds its own), so the tempo is what is heard, not only what scrolls.
        for (const InfoDataTiles& t : l.layout.lstTiles)
            for (int32_t d : t.lstAppear) ASSERT_LT(d, std::max(t.duration, PlayLayout::kSizeNode));
    }
}

TEST(ShippedLevels, NoStretchComesMoreThanThreeTimesMostIsNewMaterialAndFewRowsAreEmpty) {
    for (const Level& l : ShippedLevels()) {
        SCOPED_TRACE(l.info.nameLevel);
        const charttool::Figures f = charttool::Measure(l.chart, l.layout);
        EXPECT_LE(f.mostPlays, 3);
        EXPECT_LT(f.repeatedShare, charttool::kMostRepeatedShare);
        EXPECT_TRUE(charttool::BrokenRules(f).empty());
        EXPECT_GT(f.touchesPerSecond, 0.5) << "the hand keeps moving";
        EXPECT_LE(f.EmptyRowShare(), charttool::kMostEmptyRowShare)
            << f.emptyRows << " of " << f.rows << " rows empty: the accompaniment should fill the rows between the tune's";
    }
}

TEST(ShippedLevels, TheCatalogueRunsEasyToHardAndHotIsForBeginnerAndMiddleSongs) {
    const std::vector<Level> levels = ShippedLevels();
    ASSERT_FALSE(levels.empty());
    double previous = 0;
    std::set<std::string> bands;
    int hot = 0;
    for (const Level& l : levels) {
        SCOPED_TRACE(l.info.nameLevel);
        const double d = charttool::Measure(l.chart, l.layout).difficulty;
        EXPECT_GE(d, previous) << "level " << l.info.idLevel << " is easier than the one before it";
        if (l.info.idLevel > 1) {
            EXPECT_LE(d - previous, charttool::kLargestDifficultyStep) << "level " << l.info.idLevel << " is a cliff after the one before it";
        }
        previous = d;
        bands.insert(charttool::BandName(d));
        if (l.info.typeprice == 1) {
            ++hot;
            EXPECT_LT(d, charttool::kMiddleBelow) << "a hard song on the Hot page";
        }
    }
    EXPECT_EQ(bands, (std::set<std::string>{"beginner", "middle", "hard"})) << "the catalogue climbs to hard songs";
    EXPECT_GE(hot, 3);
    // The first level a new player meets (open, as the second is) is a short one.
    EXPECT_LE(charttool::Measure(levels.front().chart, levels.front().layout).seconds, 80) << levels.front().info.nameLevel;
}

TEST(ShippedLevels, TheFeaturedSingersKeepTheirPagesFilled) {
    Resources resources(KF_ASSETS_DIR);
    auto text = resources.LoadText("catalogue");
    ASSERT_TRUE(text);
    CatalogueRead read = CatalogueReader::Read(*text);
    ASSERT_TRUE(read.Ok());
    EXPECT_GE(read.catalogue.lstID_Tessan.size(), 7u);
    EXPECT_GE(read.catalogue.lstID_Velmora.size(), 7u);
}

}  // namespace
}  // namespace kf
