// The chart layout: the two tick conversions, plain/long/double tiles, the cut of long tiles, lanes, scores and the
// values the tile field takes over, on small fixture charts.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "gameplay/ChartReader.h"

namespace kf {
namespace {

std::string FixtureText(const std::string& name) {
    std::ifstream in(std::string(KF_TEST_FIXTURES) + "/charts/" + name, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

Chart FixtureChart(const std::string& name) {
    ChartParse p = ChartReader::FromJsonText(FixtureText(name));
    EXPECT_TRUE(p.Ok()) << name << ": " << p.problem.reason;
    return p.chart;
}

// Random draws scripted in order (repeating the last one), so a lane never depends on luck.
std::function<int(int, int)> Draws(std::vector<int> draws, int* used = nullptr) {
    auto state = std::make_shared<std::pair<std::vector<int>, size_t>>(std::move(draws), 0);
    return [state, used](int, int) {
        auto& [list, i] = *state;
        const int v = list[std::min(i, list.size() - 1)];
        ++i;
        if (used) *used = static_cast<int>(i);
        return v;
    };
}

ChartLayoutInput Input(int sizeNode, int xPosOld = 0, std::vector<int> draws = {0, 1, 2, 3}) {
    ChartLayoutInput in;
    in.sizeNode = sizeNode;
    in.scorePlusOneTap = 5;
    in.xPosOld = xPosOld;
    in.range = Draws(std::move(draws));
    return in;
}

ChartLayout LayOut(const Chart& chart, const ChartLayoutInput& in) {
    ChartRead r = ChartReader::LayOut(chart, in);
    EXPECT_TRUE(r.Ok()) << r.problem.reason;
    return r.layout;
}

// One entry at start 0 with notes of the given "appear" values (S = T = 300, so a tick is one UI unit).
Chart OneEntry(std::vector<int> appears, int duration = 300, int start = 0) {
    Chart c;
    c.tickPerTile = 300;
    ChartEntry e{start, duration, {}};
    int id = 60;
    for (int a : appears) e.notes.push_back({id++, a});
    c.tiles.push_back(e);
    return c;
}

TEST(ChartConversion, StartAndDurationInUiUnits) {
    ChartLayout l = LayOut(FixtureChart("conversion.json"), Input(300));
    ASSERT_EQ(l.lstTiles.size(), 1u);
    EXPECT_EQ(l.lstTiles[0].yPos, 600);
    EXPECT_EQ(l.lstTiles[0].duration, 300);
    EXPECT_FALSE(l.lstTiles[0].isLongNotes);
    EXPECT_FLOAT_EQ(l.yPosFirts, -300.f);   // S - yPos of the first tile
}

TEST(ChartConversion, PositionIsAFloatProductAndLengthAnIntegerDivision) {
    // S 300, T 9: 27 ticks give the position 899 (float 33.333332 x 27) but the length 900 ((27 x 300) / 9).
    EXPECT_EQ(ChartReader::TickToPos(300.f / 9.f, 27), 899);
    EXPECT_EQ(ChartReader::TicksToLength(27, 300, 9), 900);
    ChartLayout l = LayOut(FixtureChart("rules-differ.json"), Input(300));
    ASSERT_EQ(l.lstTiles.size(), 2u);
    EXPECT_EQ(l.lstTiles[0].yPos, 899);
    EXPECT_EQ(l.lstTiles[0].duration, 900);
    EXPECT_TRUE(l.lstTiles[0].isLongNotes);
    // Truncation is toward zero for negative ticks too.
    EXPECT_EQ(ChartReader::TickToPos(0.625f, -3), -1);
    EXPECT_EQ(ChartReader::TicksToLength(-3, 300, 480), -1);
}

TEST(ChartLongTiles, SPlusFiveIsPlainSPlusSixIsLong) {
    ChartLayout l = LayOut(FixtureChart("plain-long-edge.json"), Input(300));
    ASSERT_EQ(l.lstTiles.size(), 3u);
    EXPECT_FALSE(l.lstTiles[0].isLongNotes);
    EXPECT_EQ(l.lstTiles[0].duration, 300);   // a plain tile is exactly S high
    EXPECT_TRUE(l.lstTiles[1].isLongNotes);
    EXPECT_EQ(l.lstTiles[1].duration, 306);
    EXPECT_FALSE(l.lstTiles[2].isLongNotes);
    EXPECT_EQ(l.lstTiles[2].duration, 300);   // a short entry still makes a whole tile
    EXPECT_EQ(l.totalScore, 5 * (3 + 1));
}

TEST(ChartLongTiles, CutBeforeTheNextEntryButNeverTheLast) {
    ChartLayout l = LayOut(FixtureChart("long-cut.json"), Input(300));
    ASSERT_EQ(l.lstTiles.size(), 6u);
    struct Want { int yPos, duration; bool isLong; };
    const Want want[] = {
        {0, 800, true},       // 900 would end past 800 - 75: cut to end at the next start
        {800, 300, false},
        {1100, 600, true},    // ends exactly a quarter tile below the next start: kept
        {1775, 525, true},    // cut against the next entry even though that entry has no notes
        {2500, 300, false},
        {3000, 5000, true},   // the last entry is never cut
    };
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(l.lstTiles[i].yPos, want[i].yPos);
        EXPECT_EQ(l.lstTiles[i].duration, want[i].duration);
        EXPECT_EQ(l.lstTiles[i].isLongNotes, want[i].isLong);
        EXPECT_FALSE(l.lstTiles[i].isDouble);
    }
    EXPECT_EQ(l.totalScore, 5 * (7 + 4));
}

TEST(ChartLongTiles, ACutTileStaysLongWhateverItsLength) {
    Chart c;
    c.tickPerTile = 300;
    c.tiles = {{0, 900, {{60, 0}}}, {100, 300, {{62, 0}}}, {50, 300, {{64, 0}}}};
    ChartLayout l = LayOut(c, Input(300));
    EXPECT_TRUE(l.lstTiles[0].isLongNotes);
    EXPECT_EQ(l.lstTiles[0].duration, 100);
}

TEST(ChartDoubles, EdgeCasesOfTheDelays) {
    struct Case { std::vector<int> appears; int duration; bool isDouble; bool isLong; std::vector<int> delays; };
    const Case cases[] = {
        {{0, 0, 40}, 300, true, false, {0, 0, 40}},
        {{40, 0, 40}, 300, true, false, {40, 0, 40}},   // the 0 between neither counts nor resets
        {{40, 40}, 300, true, false, {40, 40}},
        {{0, 40, 80}, 300, false, false, {0, 40, 80}},  // two steps
        {{40, 80, 40}, 300, false, false, {40, 80, 40}},
        {{0, 200}, 300, false, false, {0, 200}},        // 200 > S / 2
        {{0, 150}, 300, true, false, {0, 150}},         // exactly S / 2
        {{0, 151}, 300, false, false, {0, 151}},
        {{0, 0}, 300, false, false, {0, 0}},            // no step
        {{4}, 300, false, false, {0}},                  // below 5 sounds at once
        {{5}, 300, true, false, {5}},
        {{-20, 30}, 300, true, false, {0, 30}},
        {{0, 40}, 305, true, false, {0, 40}},           // S + 5 is still plain, so it may be double
        {{0, 40}, 306, false, true, {0, 40}},           // long tiles are never double
        {{0, 40}, 400, false, true, {0, 40}},
    };
    for (const Case& c : cases) {
        std::string name;
        for (int a : c.appears) name += std::to_string(a) + " ";
        SCOPED_TRACE("delays " + name + "length " + std::to_string(c.duration));
        ChartLayout l = LayOut(OneEntry(c.appears, c.duration), Input(300));
        ASSERT_EQ(l.lstTiles.size(), 1u);
        const InfoDataTiles& t = l.lstTiles[0];
        EXPECT_EQ(t.isDouble, c.isDouble);
        EXPECT_EQ(t.isLongNotes, c.isLong);
        EXPECT_EQ(t.lstAppear, c.delays);
        EXPECT_EQ(t.lstKey.size(), c.appears.size());
        EXPECT_EQ(t.xPosDouble, c.isDouble ? -270 : 0);
        EXPECT_EQ(l.totalScore, 5 * (1 + (c.isDouble ? 1 : 0) + (c.isLong ? 1 : 0)));
    }
}

TEST(ChartDoubles, NoteDelayFromAbsoluteOrRelativeValues) {
    struct Case { int start, appear, delay; };
    const Case cases[] = {
        {600, 640, 40},   // beyond the tile's position: taken as absolute
        {600, 30, 30},    // below it: already a delay
        {600, 604, 0},    // 4 after the start: at once
        {600, 605, 5},
        {600, 600, 600},  // not beyond the position, so not reduced
        {600, 3, 0},
        {0, -10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("start " + std::to_string(c.start) + " appear " + std::to_string(c.appear));
        ChartLayout l = LayOut(OneEntry({c.appear}, 300, c.start), Input(300));
        EXPECT_EQ(l.lstTiles.at(0).lstAppear, std::vector<int>{c.delay});
    }
}

TEST(ChartLanes, DoublesAndTheTileAfterThemFollowThePreviousLane) {
    struct Case { int xPosOld, doubleX, doubleX2, afterX; };
    const Case cases[] = {{-270, -90, 270, -270}, {-90, -270, 90, -90}, {90, 270, -90, 90}, {270, 90, -270, 270},
                          {0, 90, -270, 270}};
    for (const Case& c : cases) {
        SCOPED_TRACE("previous lane " + std::to_string(c.xPosOld));
        Chart chart;
        chart.tickPerTile = 300;
        chart.tiles = {{0, 300, {{60, 0}, {64, 40}}}, {300, 300, {{62, 0}}}};
        ChartLayout l = LayOut(chart, Input(300, c.xPosOld));
        ASSERT_EQ(l.lstTiles.size(), 2u);
        EXPECT_TRUE(l.lstTiles[0].isDouble);
        EXPECT_EQ(l.lstTiles[0].xPos, c.doubleX);
        EXPECT_EQ(l.lstTiles[0].xPosDouble, c.doubleX2);
        EXPECT_EQ(l.lstTiles[1].xPos, c.afterX);
        EXPECT_EQ(l.lstTiles[1].xPosDouble, 0);
        EXPECT_NE(l.lstTiles[1].xPos, l.lstTiles[0].xPos);
        EXPECT_NE(l.lstTiles[1].xPos, l.lstTiles[0].xPosDouble);
        EXPECT_EQ(l.xPosOld, c.afterX);
    }
}

TEST(ChartLanes, FirstTileIn90ThenDrawnUntilTheLaneChanges) {
    Chart chart = FixtureChart("three-tiles.json");
    int used = 0;
    ChartLayoutInput in = Input(300, 90);
    // Tile 2 draws 2 (lane 90, the previous lane, so drawn again), then 0; tile 3 draws 0 again, then 3.
    in.range = Draws({2, 0, 0, 3}, &used);
    ChartLayout l = LayOut(chart, in);
    ASSERT_EQ(l.lstTiles.size(), 3u);
    EXPECT_EQ(l.lstTiles[0].xPos, 90);
    EXPECT_EQ(l.lstTiles[1].xPos, -270);
    EXPECT_EQ(l.lstTiles[2].xPos, 270);
    EXPECT_EQ(used, 4);

    // When entry 0 has no notes the first tile is not entry 0's and its lane is drawn.
    Chart late;
    late.tickPerTile = 480;
    late.tiles = {{0, 480, {}}, {480, 480, {{60, 0}}}};
    in = Input(300, 0, {1});
    EXPECT_EQ(LayOut(late, in).lstTiles.at(0).xPos, -90);
}

TEST(ChartLanes, GeneratorRepeatingTheSameLaneCannotHangTheLayout) {
    Chart chart = FixtureChart("three-tiles.json");
    ChartLayout l = LayOut(chart, Input(300, 0, {2}));   // always lane 90
    EXPECT_EQ(l.lstTiles[1].xPos, -270);
    EXPECT_NE(l.lstTiles[2].xPos, l.lstTiles[1].xPos);
}

TEST(ChartScore, ThreeTilesAnEmptyEntryAndTheFieldValues) {
    ChartLayout l = LayOut(FixtureChart("three-tiles.json"), Input(300));
    EXPECT_EQ(l.totalNotes, 3);
    EXPECT_EQ(l.idNodeShowed, 5);
    EXPECT_EQ(l.poolTilesUsed, 3);   // pool objects 0 to 2 only
    // 4 entries (one without notes still scores) + 1 long tile.
    EXPECT_EQ(l.totalScore, 5 * (4 + 1));
    EXPECT_FLOAT_EQ(l.yPosFirts, 300.f);
    ASSERT_EQ(l.lstTiles.size(), 3u);
    EXPECT_EQ(l.lstTiles[1].yPos, 600);
    EXPECT_EQ(l.lstTiles[2].yPos, 900);
    EXPECT_EQ(l.lstTiles[2].duration, 600);
    EXPECT_EQ(l.lstTiles[2].lstKey, (std::vector<int>{64, 67}));
    EXPECT_EQ(l.lstTiles[2].lstAppear, (std::vector<int>{0, 150}));   // 1680 x 0.625 - 900
    EXPECT_FALSE(l.lstTiles[2].isDouble);   // delay fits but the tile is long

    ChartLayoutInput in = Input(300);
    in.scorePlusOneTap = 7;
    EXPECT_EQ(LayOut(FixtureChart("three-tiles.json"), in).totalScore, 7 * 5);
}

TEST(ChartScore, ManyTilesFillOnlyThePool) {
    Chart chart;
    chart.tickPerTile = 100;
    for (int i = 0; i < 12; ++i) chart.tiles.push_back({i * 100, 100, {{60 + i, 0}}});
    ChartLayoutInput in = Input(250);
    in.range = {};   // the game's own generator
    ChartLayout l = LayOut(chart, in);
    EXPECT_EQ(l.totalNotes, 12);
    EXPECT_EQ(l.poolTilesUsed, 5);
    EXPECT_EQ(l.idNodeShowed, 5);
    EXPECT_EQ(l.totalScore, 60);
    for (size_t i = 1; i < l.lstTiles.size(); ++i) EXPECT_NE(l.lstTiles[i].xPos, l.lstTiles[i - 1].xPos);
}

TEST(ChartJson, RoundTripThroughTheResourceFormat) {
    Chart chart = FixtureChart("long-cut.json");
    ChartParse back = ChartReader::FromJson(ChartToJson(chart));
    ASSERT_TRUE(back.Ok());
    ASSERT_EQ(back.chart.tiles.size(), chart.tiles.size());
    EXPECT_EQ(back.chart.tiles[3].start, 1775);
    EXPECT_EQ(back.chart.tickPerTile, 300);
}

}  // namespace
}  // namespace kf
