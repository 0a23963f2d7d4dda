// The song's notes sound in chart order under quick touches: a touch on the next tile first sounds every note the
// earlier tiles still hold back, then its own; a long tile released early keeps its later notes silent.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gameplay/InfoNode.h"
#include "gameplay/SpawnNode.h"
#include "platform/Time.h"
#include "support/GameFixture.h"

namespace kf {
namespace {

using test::ChartJson;
using test::ChartTile;
using test::GameScenario;

// Active tiles of the pool from the bottom up.
std::vector<InfoNode*> TilesUp() {
    std::vector<InfoNode*> out;
    for (InfoNode* n : SpawnNode::instance->lstNotesPool)
        if (n->gameObject->ActiveInHierarchy()) out.push_back(n);
    std::sort(out.begin(), out.end(), [](InfoNode* a, InfoNode* b) { return a->gameObject->localPosition.y < b->gameObject->localPosition.y; });
    return out;
}

void Touch(GameScenario& g, int finger, const InfoNode& n) {
    g.E().input.TouchDown(finger, g.E().camera.WorldToScreenPoint(n.gameObject->TransformPoint({0, 40})));
}

// Note numbers heard since the last clear, with the frame each started in.
struct Heard {
    std::vector<int> keys;
    std::vector<uint64_t> frames;
};
Heard NotesHeard(const AudioDevice& audio) {
    Heard h;
    for (const AudioEvent& e : audio.Events())
        if (e.clip.rfind("SoundNotes/", 0) == 0) {
            h.keys.push_back(std::stoi(e.clip.substr(11)));
            h.frames.push_back(e.frame);
        }
    return h;
}

// The run of Turkish March's second bar: B4 on the tile, A4 G#4 A4 a sixteenth apart after it, C5 on the next tile.
// A tile is 480 ticks (320 UI units), so the sixteenths come 0.1 s apart at Original speed.
Json RunThenNext() {
    std::vector<ChartTile> tiles;
    tiles.push_back({0, 480, {{71, 0}, {69, 120}, {68, 240}, {69, 360}}});
    tiles.push_back({480, 480, {{72, 0}, {76, 240}}});
    tiles.push_back({960, 480, {{74, 0}}});
    for (int i = 3; i < 8; ++i) tiles.push_back({i * 480, 480, {{60, 0}}});
    return ChartJson(tiles);
}

TEST(NoteOrder, QuickTouchesKeepChartOrder) {
    struct Case {
        const char* what;
        int framesBetween;   // frames from the first touch to the second (1/60 s each)
        std::vector<int> heard;
    };
    const Case cases[] = {
        // 33 ms: A4 G#4 A4 are still waiting when the next tile is touched; they sound first, then C5.
        {"two touches 33 ms apart", 2, {71, 69, 68, 69, 72, 76}},
        // After one sixteenth the first delayed note has sounded by itself; the other two are brought forward.
        {"a sixteenth apart", 7, {71, 69, 68, 69, 72, 76}},
        // Touched after the whole run: nothing is held back, the delays play as written.
        {"after the run", 27, {71, 69, 68, 69, 72, 76}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameScenario g(RunThenNext());
        g.Play();
        const std::vector<InfoNode*> tiles = TilesUp();
        ASSERT_GE(tiles.size(), 2u);
        g.t->audio.ClearEvents();
        Touch(g, 1, *tiles[0]);
        g.Frames(c.framesBetween);
        const uint64_t secondTouch = Time::frameCount() + 1;
        Touch(g, 2, *tiles[1]);
        g.Frames(1);
        const Heard atTouch = NotesHeard(g.t->audio);
        ASSERT_FALSE(atTouch.keys.empty());
        EXPECT_EQ(atTouch.keys.back(), 72) << "the second tile's own note sounds last in its frame";
        for (size_t i = 0; i < 4 && i < atTouch.frames.size(); ++i)
            EXPECT_LE(atTouch.frames[i], secondTouch) << "an earlier tile's note " << i << " came after the next touch";
        EXPECT_EQ(tiles[0]->PendingNotes(), 0u);
        g.Seconds(0.5);
        EXPECT_EQ(NotesHeard(g.t->audio).keys, c.heard);
    }
}

TEST(NoteOrder, ThreeQuickTouchesSoundTheTilesInTheOrderTouched) {
    GameScenario g(RunThenNext());
    g.Play();
    const std::vector<InfoNode*> tiles = TilesUp();
    ASSERT_GE(tiles.size(), 3u);
    g.t->audio.ClearEvents();
    Touch(g, 1, *tiles[0]);
    g.Frames(1);
    Touch(g, 2, *tiles[1]);
    g.Frames(1);
    EXPECT_EQ(NotesHeard(g.t->audio).keys, (std::vector<int>{71, 69, 68, 69, 72}));
    EXPECT_EQ(tiles[1]->PendingNotes(), 1u) << "the second tile's own delayed note still waits";
    Touch(g, 3, *tiles[2]);
    g.Frames(1);
    EXPECT_EQ(NotesHeard(g.t->audio).keys, (std::vector<int>{71, 69, 68, 69, 72, 76, 74}));
    g.Seconds(0.5);
    EXPECT_EQ(NotesHeard(g.t->audio).keys.size(), 7u) << "nothing sounds twice";
}

// A long tile of two tile heights with two notes up its length, then plain tiles.
Json LongThenPlain() {
    std::vector<ChartTile> tiles;
    tiles.push_back({0, 960, {{60, 0}, {64, 320}, {67, 640}}});
    for (int i = 0; i < 6; ++i) tiles.push_back({960 + i * 480, 480, {{72 + i, 0}}});
    return ChartJson(tiles);
}

TEST(NoteOrder, ALongTileReleasedEarlyKeepsItsLaterNotesSilentWhenTheNextTileIsTouched) {
    GameScenario g(LongThenPlain());
    g.Play();
    const std::vector<InfoNode*> tiles = TilesUp();
    ASSERT_TRUE(tiles[0]->isLongNote);
    g.t->audio.ClearEvents();
    Touch(g, 1, *tiles[0]);
    g.Frames(2);
    g.E().input.TouchUp(1);
    g.Frames(1);
    EXPECT_EQ(tiles[0]->PendingNotes(), 0u);
    Touch(g, 2, *tiles[1]);
    g.Frames(1);
    g.Seconds(1.5);
    EXPECT_EQ(NotesHeard(g.t->audio).keys, (std::vector<int>{60, 72}));
}

TEST(NoteOrder, ALongTileStillHeldHasItsNotesBroughtForwardByTheNextTouch) {
    GameScenario g(LongThenPlain());
    g.Play();
    const std::vector<InfoNode*> tiles = TilesUp();
    g.t->audio.ClearEvents();
    Touch(g, 1, *tiles[0]);
    g.Frames(2);
    Touch(g, 2, *tiles[1]);
    g.Frames(1);
    EXPECT_EQ(NotesHeard(g.t->audio).keys, (std::vector<int>{60, 64, 67, 72}));
}

}  // namespace
}  // namespace kf
