// Charts that cannot be played: each gives one log line naming the resource and the fault and a failure the play
// screen can show, leaves the progress store alone, and never stops another level from playing.
#include <gtest/gtest.h>

#include "gameplay/ChartReader.h"
#include "support/TestEngine.h"

namespace kf {
namespace {

using test::LogCapture;
using test::TestEngine;

struct BadChart {
    const char* singer;
    const char* name;
    ChartFault fault;
    const char* reason;   // part of the log line and of the reason
    int entry;
};

const BadChart kBadCharts[] = {
    {"Bad", "Nowhere", ChartFault::Missing, "no chart resource", -1},
    {"Bad", "NotBase64", ChartFault::NotBase64, "not Base64", -1},
    {"Bad", "NotUtf8", ChartFault::NotUtf8, "not UTF-8", -1},
    {"Bad", "NotJson", ChartFault::NotJson, "not a JSON document", -1},
    {"Bad", "TickZero", ChartFault::TickPerTileNotPositive, "\"tickPerTile\" is 0", -1},
    {"Bad", "TickNegative", ChartFault::TickPerTileNotPositive, "\"tickPerTile\" is -480", -1},
    {"Bad", "NoNotes", ChartFault::NoNotes, "no entry of \"tiles\" has a note", -1},
    {"Bad", "EmptyTiles", ChartFault::NoNotes, "\"tiles\" is empty", -1},
    {"Bad", "StartNotInteger", ChartFault::BadShape, "tiles[2]: \"start\" is not a 32-bit integer", 2},
    {"Bad", "AppearMissing", ChartFault::BadShape, "tiles[0]: note 0: \"appear\" is missing", 0},
};

class ChartBadContent : public ::testing::TestWithParam<BadChart> {};

TEST_P(ChartBadContent, OneLogLineAFailureAndTheStoreUntouched) {
    const BadChart& c = GetParam();
    TestEngine engine(std::filesystem::path(KF_TEST_FIXTURES) / "charts");
    engine->store.SetInt("KEY_OPENGAME", 301);
    engine->store.SetInt("KEY_LEVEL_HIGHTSCORE1", 80);
    const auto before = engine->store.All();

    LogCapture log;
    ChartLayoutInput in;
    in.sizeNode = 300;
    ChartRead read = ChartReader::Read(engine->resources, c.singer, c.name, in);

    EXPECT_FALSE(read.Ok());
    EXPECT_EQ(read.problem.fault, c.fault) << ChartFaultName(read.problem.fault);
    EXPECT_NE(read.problem.reason.find(c.reason), std::string::npos) << read.problem.reason;
    EXPECT_EQ(read.problem.entry, c.entry);
    EXPECT_TRUE(read.layout.lstTiles.empty());
    ASSERT_EQ(log.lines.size(), 1u);
    const std::string path = ChartReader::ResourcePath(c.singer, c.name);
    EXPECT_NE(log.lines[0].find("chart " + path + ": "), std::string::npos) << log.lines[0];
    EXPECT_NE(log.lines[0].find(c.reason), std::string::npos) << log.lines[0];
    EXPECT_EQ(engine->store.All(), before);

    // The next level still reads and lays out.
    ChartRead good = ChartReader::Read(engine->resources, "Fixture", "Good Song", in);
    ASSERT_TRUE(good.Ok()) << good.problem.reason;
    EXPECT_EQ(good.layout.totalNotes, 3);
    EXPECT_EQ(log.lines.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChartBadContent, ::testing::ValuesIn(kBadCharts),
                         [](const ::testing::TestParamInfo<BadChart>& info) { return std::string(info.param.name); });

TEST(ChartBadContent, OddButReadableValuesNeverCrash) {
    // Values at the ends of 32 bits, negative lengths and starts out of order lay out without undefined behaviour.
    Chart c;
    c.tickPerTile = 1;
    c.tiles = {{INT32_MAX, INT32_MAX, {{60, INT32_MIN}, {61, INT32_MAX}}},
               {INT32_MIN, -5, {{62, 0}}},
               {0, INT32_MIN, {{63, 7}}}};
    ChartLayoutInput in;
    in.sizeNode = 300;
    ChartRead r = ChartReader::LayOut(c, in);
    ASSERT_TRUE(r.Ok());
    EXPECT_EQ(r.layout.totalNotes, 3);
}

TEST(ChartBadContent, GoodSongDecodesToTheExpectedTiles) {
    TestEngine engine(std::filesystem::path(KF_TEST_FIXTURES) / "charts");
    ChartLayoutInput in;
    in.sizeNode = 300;
    in.xPosOld = -270;
    ChartRead r = ChartReader::Read(engine->resources, "Fixture", "Good Song", in);
    ASSERT_TRUE(r.Ok());
    const auto& t = r.layout.lstTiles;
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].xPos, 90);
    // 690 ticks x 0.625 = 431, beyond the tile's 300: a delay of 131 <= 150 makes a double from lane 90.
    EXPECT_TRUE(t[1].isDouble);
    EXPECT_EQ(t[1].lstAppear, (std::vector<int>{0, 131}));
    EXPECT_EQ(t[1].xPos, 270);
    EXPECT_EQ(t[1].xPosDouble, -90);
    EXPECT_EQ(t[2].xPos, 90);
    EXPECT_TRUE(t[2].isLongNotes);
    EXPECT_EQ(r.layout.totalScore, 5 * (3 + 1 + 1));
}

}  // namespace
}  // namespace kf
