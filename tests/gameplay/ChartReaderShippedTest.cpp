// The content the game ships: the catalogue reads, and every level's chart passes the chart tool's check (no fault,
// no warning) and lays out with the game's reader.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "catalogue/CatalogueReader.h"
#include "platform/Resources.h"
#include "tools/chart/ChartTools.h"

namespace kf {
namespace {

TEST(ShippedCharts, CatalogueAndEveryChartValidate) {
    Resources resources(KF_ASSETS_DIR);
    auto text = resources.LoadText("catalogue");
    ASSERT_TRUE(text) << "assets/catalogue.json is missing";
    CatalogueRead read = CatalogueReader::Read(*text);
    ASSERT_TRUE(read.Ok()) << read.error;
    const Catalogue& c = read.catalogue;
    EXPECT_GE(c.levels.size(), 30u);
    EXPECT_GE(c.lstID_Tessan.size(), 3u);
    EXPECT_GE(c.lstID_Velmora.size(), 3u);
    EXPECT_GE(c.lstID_Hot.size(), 3u);
    std::set<int> badges;
    for (const InfoDataLevel& level : c.levels) {
        SCOPED_TRACE(level.singer + "-" + level.nameLevel);
        badges.insert(level.status);
        auto chart = resources.LoadText(ChartReader::ResourcePath(level.singer, level.nameLevel));
        ASSERT_TRUE(chart);
        charttool::Check check = charttool::CheckChart(*chart);
        ASSERT_TRUE(check.Ok()) << check.problem.reason;
        for (const std::string& w : check.warnings) ADD_FAILURE() << w;
        EXPECT_GE(check.seconds, 60.0);
        EXPECT_LE(check.seconds, 240.0);
        ChartLayoutInput in;
        in.sizeNode = charttool::kSizeNode;
        ChartRead r = ChartReader::ReadText(*chart, level.nameLevel, in);
        ASSERT_TRUE(r.Ok());
        EXPECT_GT(check.longTiles + check.doubles, 0);   // real rhythm, not a row of equal taps
    }
    EXPECT_EQ(badges, (std::set<int>{0, 1, 2, 3}));
}

}  // namespace
}  // namespace kf
