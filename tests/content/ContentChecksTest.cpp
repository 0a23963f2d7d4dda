// The song builder and the content checks on small songs whose answer is known: the tempo sets the tile ticks, notes
// closer than a tile share it (a double when two are close), long tiles only for notes held alone, patterns keep
// to the bar, a section leads at most three times, and the checks see a too-fast chart, an unvaried fourth
// repeat and a difficulty that grows with doubles.
#include <gtest/gtest.h>

#include "gameplay/ChartReader.h"
#include "gameplay/SpawnNode.h"
#include "tools/chart/ChartAnalysis.h"
#include "tools/chart/SongNotation.h"

namespace kf {
namespace {

const double kTileSeconds = charttool::kSizeNode / charttool::kOriginalSpeed;   // 0.4 s on the Original field

// A song in four-four with one unit a quarter note (or `beat` units a beat).
songs::Song Compile(const std::string& body, int tempo, int beat = 1) {
    const std::string text = "name: T\nsinger: S\ntempo: " + std::to_string(tempo) + "\nbeat: " +
                             std::to_string(beat) + "\nmetre: 4/4\nunit: " + std::to_string(4 * beat) + "\n" + body;
    songs::SongRead r = songs::CompileSong(text, kTileSeconds);
    EXPECT_TRUE(r.Ok()) << r.error;
    return r.song;
}

ChartLayout Lay(const Chart& chart) {
    ChartLayoutInput in;
    in.sizeNode = charttool::kSizeNode;
    in.range = [](int a, int) { return a; };
    ChartRead r = ChartReader::LayOut(chart, in);
    EXPECT_TRUE(r.Ok()) << r.problem.reason;
    return r.layout;
}

TEST(SongBuilder, TheTempoSetsTheTicksOfATileAndTheNotesKeepTheirBeat) {
    // 60 beats a minute: a beat is 2.5 tiles, so each quarter note is a tile of its own, 2.5 tiles apart.
    const songs::Song slow = Compile("section A\nC4 D4 E4 F4 |\nplay A\n", 60);
    EXPECT_EQ(slow.chart.tickPerTile, 192);   // 480 ticks a beat over 2.5 tiles
    ASSERT_EQ(slow.chart.tiles.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(slow.chart.tiles[i].start, static_cast<int32_t>(480 * i));
    const ChartLayout laid = Lay(slow.chart);
    EXPECT_NEAR(laid.lstTiles[1].yPos - laid.lstTiles[0].yPos, 800, 1);   // one second at 800 units a second
    charttool::Figures f = charttool::Measure(slow.chart, laid);
    EXPECT_NEAR(f.playedBpm, 60, 0.5);

    // 180 beats a minute: a beat is 0.83 tile, so a second note joins the first tile and sounds from it on time.
    const songs::Song quick = Compile("section A\nC4 D4 E4 F4 |\nplay A\n", 180);
    ASSERT_EQ(quick.chart.tiles.size(), 2u);
    ASSERT_EQ(quick.chart.tiles[0].notes.size(), 2u);
    EXPECT_EQ(quick.chart.tiles[0].notes[1].appear, 480);
    EXPECT_EQ(quick.chart.tiles[1].start, 960);
    f = charttool::Measure(quick.chart, Lay(quick.chart));
    EXPECT_NEAR(f.playedBpm, 180, 1);
}

TEST(SongBuilder, APairWithinHalfATileIsADoubleAndAFartherOneAPlainTileWithALaterNote) {
    struct Case {
        int tempo;
        bool isDouble;
    } cases[] = {{200, true}, {150, true}, {120, false}};   // the pair's second note 0.375, 0.5, 0.625 tile later
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tempo);
        const songs::Song s = Compile("section A\nC4/E4 r r:4 G4:2 |\nplay A\n", c.tempo, 1);
        const ChartLayout laid = Lay(s.chart);
        ASSERT_EQ(laid.lstTiles.size(), 2u);
        EXPECT_EQ(laid.lstTiles[0].isDouble, c.isDouble);
        EXPECT_EQ(laid.lstTiles[0].lstKey, (std::vector<int32_t>{60, 64}));
    }
    // A grace ("~") pairs a chord with the note on its beat even in a slow song.
    const songs::Song graced = Compile("pattern p: 1\nsection M\nE5 r r\nsection H\n~C3+E3+G3:3\nplay M+H@p\n", 60);
    EXPECT_TRUE(Lay(graced.chart).lstTiles[0].isDouble);
}

TEST(SongBuilder, OnlyANoteHeldAloneForThreeTilesIsALongTile) {
    // 60 beats a minute: a half note is 5 tiles. Alone it is held; with a chord starting under it, it is a tap.
    const songs::Song alone = Compile("section A\nC4:2 D4\nplay A\n", 60);
    EXPECT_TRUE(Lay(alone.chart).lstTiles[0].isLongNotes);
    const songs::Song moving = Compile("pattern p: r 1\nsection A\nC4:2 D4\nsection H\nC3+E3+G3:3\nplay A+H@p\n", 60);
    const ChartLayout laid = Lay(moving.chart);
    ASSERT_EQ(laid.lstTiles.size(), 3u);
    EXPECT_FALSE(laid.lstTiles[0].isLongNotes);
    EXPECT_EQ(laid.lstTiles[1].lstKey, (std::vector<int32_t>{48}));
}

TEST(SongBuilder, APatternKeepsToTheBarWhileTheChordsChange) {
    // A waltz pattern over chords of one beat and two: the bass falls on each first beat whatever the chord.
    const songs::Song s = Compile("pattern w: 1 2+3 2+3\nsection H\nC3+E3+G3 F3+A3+C4:2 | G2+B2+D3:3\nplay H@w\n", 60);
    std::vector<std::vector<int>> keys;
    for (const ChartEntry& e : s.chart.tiles) {
        keys.emplace_back();
        for (const ChartNote& n : e.notes) keys.back().push_back(n.id);
    }
    EXPECT_EQ(keys, (std::vector<std::vector<int>>{{48}, {57, 60}, {57, 60}, {43}, {47, 50}, {47, 50}}));
}

TEST(SongBuilder, ASectionLeadsAtMostThreeTimes) {
    const char* fourTimes = "name: T\nsinger: S\ntempo: 100\nmetre: 4/4\nunit: 4\nsection A\nC4 D4\nsection B\nE4\n"
                            "play A A^12 B A&-12+B A*1 B\n";
    songs::SongRead r = songs::CompileSong(fourTimes, kTileSeconds);
    EXPECT_FALSE(r.Ok());
    EXPECT_NE(r.error.find("\"A\" leads 4 times"), std::string::npos) << r.error;
    // Accompaniment may come as often as the tune needs it.
    songs::SongRead ok = songs::CompileSong("name: T\nsinger: S\ntempo: 100\nmetre: 4/4\nunit: 4\nsection A\nC4:4\nsection B\nD4:4\nsection P\n"
                                            "C3:4\nplay A+P B+P A^12+P B^12+P A&-12+P\n", kTileSeconds);
    EXPECT_TRUE(ok.Ok()) << ok.error;
    songs::SongRead noTempo = songs::CompileSong("name: T\nsinger: S\nbpm: 100\nmetre: 4/4\nunit: 4\nsection A\nC4\nplay A\n", kTileSeconds);
    EXPECT_FALSE(noTempo.Ok());
}

TEST(SongBuilder, BarsKeepTheMetreAndThePartsOfAnItemGoBarForBar) {
    // Three-four in eighths: a bar holds 6 units.
    const std::string head = "name: T\nsinger: S\ntempo: 90\nbeat: 2\nmetre: 3/4\nunit: 8\npattern p: 1\n";
    struct Case {
        const char* what;
        const char* body;
        const char* error;   // nullptr: it compiles
    } cases[] = {
        {"a pickup and a short last bar", "section A\nG4:2 | C5:6 | E5:4\nplay A A\n", nullptr},
        {"a chord held over two bars", "section A\nC5:6 | D5:6 |\nsection H\nC3+E3+G3:12 |\nplay A+H@p\n", nullptr},
        {"a change to two-four", "section A\nC5:6 |\nmetre: 2/4\nsection B\nD5:4 | E5:4 |\nplay A B\n", nullptr},
        {"a bar of five eighths in three-four", "section A\nG4:2 | C5:3 D5 E5 | C5:6 | E5:4\nplay A\n",
         "section \"A\" bar 2 holds 5 units where a bar of 3/4 holds 6"},
        {"a bar too long in the middle", "section A\nC5:6 | D5:7 | E5:6 |\nplay A\n", "bar 2 holds 7 units"},
        {"a harmony twice the tune's length", "section A\nC5:6 | D5:6 |\nsection H\nC3+E3+G3:12 | F3+A3+C4:12 |\nplay A+H@p\n",
         "play item 1 \"A+H\": section \"H\" lasts 24 units (4 bars of 3/4) and its lead \"A\" 12 (2 bars of 3/4)"},
        {"a harmony without the tune's pickup", "section A\nG4:2 | C5:6 | D5:4\nsection H\nC3:6 | G2:6 |\nplay A+H@p\n",
         "opens with a pickup of 0 units and its lead \"A\" with 2"},
        {"a section after a full bar that opens with a pickup", "section A\nC5:6 |\nsection B\nG4:2 | C5:6 |\nplay A B\n",
         "play item 2 \"B\" starts 0 units into a bar, but its lead \"B\" opens 4 units into one"},
        {"a metre changed inside a bar", "section A\nC5:3\nmetre: 2/4\nD5:3 |\nplay A\n", "inside a bar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const songs::SongRead r = songs::CompileSong(head + c.body, kTileSeconds);
        if (!c.error) {
            EXPECT_TRUE(r.Ok()) << r.error;
        } else {
            EXPECT_FALSE(r.Ok());
            EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
        }
    }
    // A song without a metre is refused.
    const songs::SongRead none = songs::CompileSong("name: T\nsinger: S\ntempo: 90\nsection A\nC4:4 |\nplay A\n", kTileSeconds);
    EXPECT_FALSE(none.Ok());
    EXPECT_NE(none.error.find("metre"), std::string::npos) << none.error;
}

// A chart of `plays` times an 8-beat phrase, each time a fifth higher or the same, with one tile a beat.
Chart Phrases(int plays, bool transposed, int tickPerTile = 192, int bpm = 60) {
    Chart c;
    c.bpm = bpm;
    c.tickPerTile = tickPerTile;
    const int phrase[8] = {60, 62, 64, 65, 67, 65, 64, 62};
    for (int p = 0; p < plays; ++p)
        for (int b = 0; b < 8; ++b) {
            ChartEntry e;
            e.start = (p * 8 + b) * 480;
            e.duration = tickPerTile;
            e.notes.push_back({phrase[b] + (transposed ? 7 * p : 0), 0});
            c.tiles.push_back(e);
        }
    return c;
}

TEST(ContentChecks, SeeRepeatsTransposedOrNotAndAChartThatRushesItsTempo) {
    const Chart thrice = Phrases(3, true);
    charttool::Figures f = charttool::Measure(thrice, Lay(thrice));
    EXPECT_EQ(f.mostPlays, 3);
    EXPECT_DOUBLE_EQ(f.repeatedShare, 0.0) << "a transposed repeat is not an exact one";

    const Chart four = Phrases(4, true);
    f = charttool::Measure(four, Lay(four));
    EXPECT_EQ(f.mostPlays, 4);
    bool playsFlagged = false;
    for (const std::string& rule : charttool::BrokenRules(f)) playsFlagged |= rule.find("4 times") != std::string::npos;
    EXPECT_TRUE(playsFlagged);

    const Chart same = Phrases(3, false);
    f = charttool::Measure(same, Lay(same));
    EXPECT_NEAR(f.repeatedShare, 2.0 / 3.0, 1e-9) << "the second and third plays repeat the first exactly";

    // One tile a beat at 480 ticks a tile: 150 beats a minute against a marking of 60.
    const Chart rushed = Phrases(3, true, 480, 60);
    f = charttool::Measure(rushed, Lay(rushed));
    EXPECT_NEAR(f.playedBpm, 150, 0.5);
    bool tempoFlagged = false;
    for (const std::string& rule : charttool::BrokenRules(f)) tempoFlagged |= rule.find("marking") != std::string::npos;
    EXPECT_TRUE(tempoFlagged);
}

TEST(ContentChecks, DifficultyGrowsWithTouchesDoublesAndRunsOfQuickTiles) {
    // The same tiles, 2.25 tiles apart at 200 beats a minute; the second song's each a double.
    const songs::Song calm = Compile("section A\nC4 r r D4 r r E4 r r F4 r r\nplay A\n", 200);
    const songs::Song doubles = Compile("section A\nC4/E4 r r D4/F4 r r E4/G4 r r F4/A4 r r\nplay A\n", 200);
    const songs::Song stream = Compile("section A\nC4 D4 E4 F4 | G4 A4 B4 C5 | D5 C5 B4 A4 | G4 F4 E4 D4\nplay A\n", 150);
    const auto calmF = charttool::Measure(calm.chart, Lay(calm.chart));
    const auto doublesF = charttool::Measure(doubles.chart, Lay(doubles.chart));
    const auto streamF = charttool::Measure(stream.chart, Lay(stream.chart));
    EXPECT_DOUBLE_EQ(calmF.doubleShare, 0.0);
    EXPECT_DOUBLE_EQ(doublesF.doubleShare, 1.0);
    EXPECT_EQ(streamF.longestQuickRun, 16) << "a tile every tile height, back to back";
    EXPECT_GT(doublesF.difficulty, calmF.difficulty);
    EXPECT_GT(streamF.difficulty, calmF.difficulty);
}

TEST(ContentChecks, DifficultyFollowsTheBusiestPassage) {
    // The same 16 notes over 16 s at 60 beats a minute: spread evenly a beat apart, and gathered into a run of
    // eighths (a tile each) before a long rest. The mean rate is the same; the run is what the hand has to keep up
    // with.
    const songs::Song even = Compile("section A\nC4 D4 E4 F4 | G4 A4 B4 C5 | D5 C5 B4 A4 | G4 F4 E4 D4\nplay A\n", 60);
    const songs::Song burst = Compile(
        "section A\nC4/D4 E4/F4 G4/A4 B4/C5 | D5/C5 B4/A4 G4/F4 E4/D4 | r:4 | r:4\nplay A\n", 60);
    const auto evenF = charttool::Measure(even.chart, Lay(even.chart));
    const auto burstF = charttool::Measure(burst.chart, Lay(burst.chart));
    EXPECT_EQ(burstF.touches, evenF.touches);
    EXPECT_GT(burstF.busiestPerSecond, 1.5 * evenF.busiestPerSecond);
    EXPECT_GT(burstF.difficulty, evenF.difficulty);
}

TEST(ContentChecks, EmptyRowsCountWholeTileHeightsThatNoTileCovers) {
    struct Case {
        const char* body;
        int tempo;
        int emptyRows;
        double rows;
    } cases[] = {
        // 60 beats a minute: quarters 2.5 tiles apart leave one whole empty row between each two.
        {"section A\nC4 D4 E4 F4\nplay A\n", 60, 3, 8.5},
        // Eighths 1.25 tiles apart: a quarter of a row between tiles is the tempo's spacing, not an empty row.
        {"section A\nC4/D4 E4/F4\nplay A\n", 60, 0, 4.75},
        // A note held alone is a long tile, and covers every row it spans.
        {"section A\nC4:4 | D4\nplay A\n", 60, 0, 11},
        // 150 beats a minute, a quarter a tile: a half-note rest is two empty rows.
        {"section A\nC4 r:2 D4\nplay A\n", 150, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const songs::Song s = Compile(c.body, c.tempo);
        const charttool::Figures f = charttool::Measure(s.chart, Lay(s.chart));
        EXPECT_EQ(f.emptyRows, c.emptyRows);
        EXPECT_NEAR(f.rows, c.rows, 1e-6);
        EXPECT_NEAR(f.EmptyRowShare(), c.emptyRows / c.rows, 1e-9);
        bool flagged = false;
        for (const std::string& rule : charttool::BrokenRules(f)) flagged |= rule.find("rows empty") != std::string::npos;
        EXPECT_EQ(flagged, f.EmptyRowShare() > charttool::kMostEmptyRowShare);
    }
}

}  // namespace
}  // namespace kf
