// Whole games on the headless backend with the real play screen and small charts: stars, speeds, the lose and
// continue sequences, touches, holds, delayed notes, the count-down, replays and themes.
#include <gtest/gtest.h>

#include <algorithm>

#include "catalogue/DataManager.h"
#include "gameplay/GamePlayManager.h"
#include "gameplay/InfoNode.h"
#include "gameplay/InfoNodeDouble.h"
#include "gameplay/PlayManager.h"
#include "gameplay/SpawnNode.h"
#include "gameplay/ThemeManager.h"
#include "outcome/StarLineManager.h"
#include "platform/Physics2D.h"
#include "platform/Time.h"
#include "platform/UI.h"
#include "shell/BGController.h"
#include "shell/Loader.h"
#include "support/GameFixture.h"
#include "tools/chart/ChartTools.h"

namespace kf {
namespace {

using test::ChartJson;
using test::ChartTile;
using test::CountClip;
using test::GameScenario;
using test::PlainTiles;

// Dereferenced without a check, as is Controller below, so call either one only after a
// GameScenario or another engine has created the play screen.
SpawnNode& Field() { return *SpawnNode::instance; }
GamePlayManager& Controller() { return *GamePlayManager::instance; }

// The lowest active tile of the pool.
InfoNode* LowestTile() {
    // The result is null when no pool tile is active. On equal heights the earlier pool entry
    // wins, because the comparison is strict.
    InfoNode* best = nullptr;
    for (InfoNode* n : Field().lstNotesPool)
        if (n->gameObject->ActiveInHierarchy() && (!best || n->gameObject->WorldPosition().y < best->gameObject->WorldPosition().y)) best = n;
    return best;
}

// A touch on a tile, `dx` UI units right of its centre line and `up` above its bottom.
Vector2 ScreenOf(GameScenario& g, const InfoNode& n, float dx = 0, float up = 40) {
    // The offsets are in the tile's own UI units and go through its scale before the camera turns
    // them into pixels. The result is a snapshot: while the field scrolls, work it out again right
    // before each touch.
    return g.E().camera.WorldToScreenPoint(n.gameObject->TransformPoint({dx, up}));
}

// Autoplay touches the tiles while the loop notes the value of countTap at each new star. The
// marks are truncated thirds: 10 tiles give 10 / 3 = 3, 20 / 3 = 6 and 10. Songs of one or two
// tiles are too short for three stars.
TEST(GameScenario, StarsComeAtAThirdTwoThirdsAndTheEndOfTheTiles) {
    struct Case {
        int tiles;
        std::vector<int> starAt;
    };
    const Case cases[] = {{30, {10, 20, 30}}, {10, {3, 6, 10}}, {4, {1, 2, 4}}, {2, {1, 2}}, {1, {1}}};
    for (const auto& c : cases) {
        GameScenario g(ChartJson(PlainTiles(c.tiles)));
        g.Play();
        g.Autoplay(true);
        std::vector<int> starAt;
        int stars = 0;
        // The budget allows half a second a tile plus 6 s. Tiles scroll at 2.5 a second, so 30
        // tiles need about 12 s of the 21 s given, which leaves room for the stop 1.5 s after the
        // win.
        for (int f = 0; f < 60 * (c.tiles / 2 + 6); ++f) {
            g.Frames(1);
            // Two stars in one frame would add only one entry here, and the later comparison with
            // the controller's iStar would then fail.
            if (Field().iStar != stars) {
                stars = Field().iStar;
                starAt.push_back(Field().countTap);
            }
        }
        EXPECT_EQ(starAt, c.starAt) << c.tiles << " tiles";
        EXPECT_EQ(Controller().iStar, static_cast<int>(c.starAt.size()));
        EXPECT_EQ(Controller().iScore, 5 * c.tiles) << "every tile touched once";
        // Only a third star wins: the field stops 1.5 s after it.
        EXPECT_EQ(Field().isRunNotes, c.starAt.size() < 3) << c.tiles << " tiles";
    }
}

// Speed is sampled only when a pass begins, so the expected values show the gain over a whole pass
// of three stars: 1500, then 1950, then 2400, which is 450 each time. Steps inside a pass are not
// checked.
TEST(GameScenario, ChallengeSpeedsUpEveryStarAndTheControllerHearsOnlyThree) {
    // The stored stars must be in place before the screen opens, because the lock is checked
    // straight after construction.
    GameScenario g(ChartJson(PlainTiles(6)), RuntimePlatform::Android, {{"KEY_LEVEL_STAR0", 3}, {"KEY_LEVEL0", 1}});
    ASSERT_FALSE(g.E().Find("LockChallenge")->activeSelf()) << "three Original stars open Challenge mode";
    g.Play(false);
    EXPECT_FLOAT_EQ(Field().Speed, 1500);
    g.Autoplay(true);
    std::vector<float> passSpeeds{Field().Speed};
    // Starts as true because Play has already set the field running and the first speed is already
    // in the list. Only a change from stopped to running counts as a new pass.
    bool running = true;
    // The loop ends in the first frame of the third pass, so the checks below see the screen as it
    // is there. If a pass never begins, the 40 s limit ends the loop and the list comparison
    // fails.
    for (int f = 0; f < 60 * 40 && passSpeeds.size() < 3; ++f) {
        g.Frames(1);
        if (!running && Field().isRunNotes) passSpeeds.push_back(Field().Speed);   // a new pass begins
        running = Field().isRunNotes;
    }
    EXPECT_EQ(passSpeeds, (std::vector<float>{1500, 1950, 2400}));
    EXPECT_GE(Field().iStar, 6);
    EXPECT_EQ(Controller().iStar, 3) << "stars past the third never reach the game controller";
    EXPECT_EQ(StarLineManager::instance->lstStar_On[0]->sprite.Name(), "stars/crownon");
    EXPECT_EQ(StarLineManager::instance->lstStar_Off[2]->sprite.Name(), "stars/crownoff");
    // The colour index follows the star count modulo four, so six stars give 6 % 4 = 2.
    EXPECT_EQ(BGController::instance->idColor, Field().iStar % 4) << "the background wrapped at the fourth star";
}

// Shared start for the lose and continue tests: ten plain tiles, none of them touched.
// MissFirstTile must run first, since it sets the other two fields. A failed ASSERT inside it
// leaves only that helper, and the test body still goes on.
struct MissedGame : ::testing::Test {
    GameScenario g{ChartJson(PlainTiles(10))};
    InfoNode* missed = nullptr;
    // Height of the field in the frame it stopped, before the lose sequence lifts it; the lift is
    // measured from here.
    float yBeforeLift = 0;
    // Plays without touching until the first tile has left the screen.
    void MissFirstTile() {
        g.Play();
        // Taken before the field scrolls, while the lowest tile is still the first of the song.
        // The pointer stays useful after the miss because the pool object is kept.
        missed = LowestTile();
        // Two seconds at 2.5 tiles a second is five tile heights, more than the first tile needs
        // to leave the screen.
        for (int f = 0; f < 120 && Field().isRunNotes; ++f) g.Frames(1);
        ASSERT_FALSE(Field().isRunNotes) << "the untouched tile stopped the field";
        yBeforeLift = Field().gameObject->localPosition.y;
    }
};

// The waits add up along one sequence: 0.5 s of lift, then six flash steps of 0.1 s. Adding or
// removing a wait before the flash loop would shift its samples away from the expected pattern.
TEST_F(MissedGame, LoseSequenceLiftsTheTileFlashesItAndIgnoresASecondMiss) {
    MissFirstTile();
    EXPECT_FALSE(PlayManager::isActiveTouch);
    EXPECT_EQ(CountClip(g.t->audio, "sfx/Fail"), 1);
    g.Seconds(0.5);
    EXPECT_NEAR(Field().gameObject->localPosition.y - yBeforeLift, 320, 0.5) << "up by the tile's height in 0.5 s";
    // Flashing: every 0.1 s the plain picture goes 0, 1, 0, 1, 0, 1.
    std::vector<float> alphas;
    for (int i = 0; i < 6; ++i) {
        g.Seconds(0.1);
        alphas.push_back(missed->imgNote->alpha());
    }
    EXPECT_EQ(alphas, (std::vector<float>{0, 1, 0, 1, 0, 1}));
    // Another tile leaving the bottom during all this starts nothing.
    Field().CollLose(0, 320, LowestTile());
    // Long enough for a second lose sequence to show itself; the Fail sound must still have played
    // only once.
    g.Seconds(2);
    EXPECT_EQ(CountClip(g.t->audio, "sfx/Fail"), 1);
}

// After a continue, touches are on while the field stands still, and only a touch that hits a tile
// sets it running again. The test first lets the lose sequence finish, since it moves the same
// field.
TEST_F(MissedGame, ContinueRaisesTheFieldAndWaitsForATouchOnATile) {
    MissFirstTile();
    // 0.5 s of lift and 0.6 s of flashing, with 0.1 s to spare, so the height read next is a
    // resting one.
    g.Seconds(1.2);   // lift and flashing
    const float y = Field().gameObject->localPosition.y;
    Field().Continues();
    g.Seconds(0.1);
    EXPECT_NEAR(Field().gameObject->localPosition.y - y, 2 * 320, 0.5);
    EXPECT_TRUE(PlayManager::isActiveTouch);
    g.Seconds(1);
    EXPECT_FALSE(Field().isRunNotes) << "the field waits for the player";
    // A touch on empty space (under the missed tile, the lowest one, beyond its collider) does not start it.
    g.E().input.TouchDown(1, ScreenOf(g, *missed, 0, -80));
    // Press and release each get a frame of their own, so the game sees the press before the
    // finger is gone.
    g.Frames(1);
    g.E().input.TouchUp(1);
    g.Frames(1);
    EXPECT_FALSE(Field().isRunNotes);
    g.E().input.TouchDown(2, ScreenOf(g, *missed));
    g.Frames(1);
    EXPECT_TRUE(Field().isRunNotes);
    EXPECT_TRUE(missed->isTouchDown);
}

// A double at the start: its notes are 60 at once and 64 a little later.
Json DoubleChart() {
    // Only the notes of the first tile change. Its length must stay that of a plain tile, because
    // a long tile is never a double.
    std::vector<ChartTile> tiles = PlainTiles(8);
    tiles[0].notes = {{60, 0}, {64, 120}};   // 120 ticks = 80 UI units, under half a tile: a double
    return ChartJson(tiles);
}

// Both fingers land in the same frame. Each half scores 5, but the notes belong to the pair and
// must sound only once.
TEST(GameScenario, TwoFingersOnADoubleScoreTwiceAndPlayTheNotesOnce) {
    GameScenario g(DoubleChart());
    g.Play();
    InfoNode* first = LowestTile();
    ASSERT_TRUE(first->isDouble);
    // Drops the sounds made up to here, so the counts below hold only what the touches cause.
    g.t->audio.ClearEvents();
    g.E().input.TouchDown(1, ScreenOf(g, *first));
    // The second half's local x serves as the offset, since ScreenOf measures dx in the tile's own
    // units.
    g.E().input.TouchDown(2, ScreenOf(g, *first, first->nodeDouble->gameObject->localPosition.x));
    g.Frames(1);
    EXPECT_EQ(Controller().iScore, 10);
    // Note 64 is 80 UI units late, and the field scrolls 800 a second, so it is due after 0.1 s.
    // Half a second also leaves time for a wrong repeat to be heard.
    g.Seconds(0.5);
    EXPECT_EQ(CountClip(g.t->audio, "SoundNotes/60"), 1);
    EXPECT_EQ(CountClip(g.t->audio, "SoundNotes/64"), 1) << "the delayed note plays once";
    EXPECT_FLOAT_EQ(first->nodeDouble->imgNote->alpha(), 0.15f);
}

// The reverse order of touches: whichever half is hit first starts the notes, and the other half
// adds its 5 points without playing them again.
TEST(GameScenario, SecondTileFirstPlaysTheNotesAndTheFirstTileThenOnlyScores) {
    GameScenario g(DoubleChart());
    g.Play();
    InfoNode* first = LowestTile();
    g.t->audio.ClearEvents();
    g.E().input.TouchDown(1, ScreenOf(g, *first, first->nodeDouble->gameObject->localPosition.x));
    g.Frames(1);
    EXPECT_EQ(CountClip(g.t->audio, "SoundNotes/60"), 1);
    // The tile has scrolled since the first touch, so its screen position is worked out afresh.
    g.E().input.TouchDown(2, ScreenOf(g, *first));
    g.Frames(1);
    EXPECT_EQ(Controller().iScore, 10);
    g.Seconds(0.3);
    EXPECT_EQ(CountClip(g.t->audio, "SoundNotes/60"), 1);
    EXPECT_EQ(CountClip(g.t->audio, "SoundNotes/64"), 1);
}

// A long tile of two tile heights with a note half-way up, then plain tiles.
Json LongChart() {
    std::vector<ChartTile> tiles;
    tiles.push_back({0, 960, {{60, 0}, {67, 720}}});   // long: 640 UI units; note 67 at 480 units up
    // The first plain tile starts where the long one ends, at 960 ticks or 640 UI units. The
    // reader cuts a long tile that ends less than a quarter tile before the next start, but here
    // the cut also ends at 640, so the length does not change.
    for (int i = 0; i < 8; ++i) tiles.push_back({960 + i * 480, 480, {{62, 0}}});
    return ChartJson(tiles);
}

// The touch itself scores 5 and reaching the end of the tile scores another 5. Lifting the finger
// after that must change nothing.
TEST(GameScenario, LongTileHeldToItsEndScoresTwoSteps) {
    GameScenario g(LongChart());
    g.Play();
    InfoNode* longTile = LowestTile();
    ASSERT_TRUE(longTile->isLongNote);
    g.E().input.TouchDown(1, ScreenOf(g, *longTile, 0, 20));
    g.Frames(1);
    EXPECT_TRUE(longTile->IsHolding());
    EXPECT_EQ(Controller().iScore, 5);
    g.Seconds(1.0);   // 640 UI units at 800 a second, less the start height
    EXPECT_FALSE(longTile->IsHolding());
    EXPECT_EQ(Controller().iScore, 10);
    // Note 67 lies 480 units up, so it is due 0.6 s after the touch, within the second just
    // waited.
    EXPECT_EQ(CountClip(g.t->audio, "SoundNotes/67"), 1);
    g.E().input.TouchUp(1);
    g.Frames(1);
    EXPECT_EQ(Controller().iScore, 10);
}

// The finger lifts after about 0.2 s, well before note 67 is due at 0.6 s. The long wait
// afterwards proves that the note was dropped and not just late.
TEST(GameScenario, LongTileReleasedEarlyScoresOnceAndCancelsItsPendingNotes) {
    GameScenario g(LongChart());
    g.Play();
    InfoNode* longTile = LowestTile();
    g.E().input.TouchDown(1, ScreenOf(g, *longTile, 0, 20));
    g.Frames(1);
    g.Seconds(0.2);
    // Read before the release is processed, so the bar may still grow for one frame. At 800 units
    // a second that is about 13 units, which the tolerance of 15 below allows.
    const float barHeight = longTile->rectNoteTap->Size().y;
    g.E().input.TouchUp(1);
    g.Frames(1);
    g.Seconds(1.0);
    EXPECT_EQ(Controller().iScore, 5);
    EXPECT_EQ(CountClip(g.t->audio, "SoundNotes/67"), 0) << "the note still to come was cancelled";
    EXPECT_NEAR(longTile->rectNoteTap->Size().y, barHeight, 15) << "the bar stays where it was";
}

// A hold belongs to the finger that started it. The second finger taps the next tile, and that
// tile's isTouchDown shows that the tap really landed before the hold is checked.
TEST(GameScenario, LiftingAnotherFingerDoesNotEndAHold) {
    GameScenario g(LongChart());
    g.Play();
    InfoNode* longTile = LowestTile();
    g.E().input.TouchDown(1, ScreenOf(g, *longTile, 0, 20));
    g.Frames(1);
    g.Seconds(0.15);
    InfoNode* next = nullptr;
    for (InfoNode* n : Field().lstNotesPool)
        if (n != longTile && n->gameObject->ActiveInHierarchy() && (!next || n->gameObject->localPosition.y < next->gameObject->localPosition.y)) next = n;
    // Without another active tile the touch below would go through a null pointer, so the test
    // stops here instead.
    ASSERT_NE(next, nullptr);
    g.E().input.TouchDown(2, ScreenOf(g, *next));
    g.Frames(1);
    g.E().input.TouchUp(2);
    g.Frames(1);
    EXPECT_TRUE(next->isTouchDown);
    EXPECT_TRUE(longTile->IsHolding()) << "only the holding finger ends the hold";
    g.E().input.TouchUp(1);
    g.Frames(1);
    EXPECT_FALSE(longTile->IsHolding());
}

// Unlike a finger, the mouse does not have to be over the tile when it is released: a corner of
// the screen will do. The release comes long before the tile's end, so only the first 5 points are
// scored.
TEST(GameScenario, MouseReleaseAnywhereEndsTheHold) {
    GameScenario g(LongChart(), RuntimePlatform::Desktop);
    g.Play();
    InfoNode* longTile = LowestTile();
    g.E().input.MouseDown(ScreenOf(g, *longTile, 0, 20));
    g.Frames(1);
    EXPECT_TRUE(longTile->IsHolding());
    g.Seconds(0.1);
    g.E().input.MouseUp({10, 10});
    g.Frames(1);
    EXPECT_FALSE(longTile->IsHolding());
    EXPECT_EQ(Controller().iScore, 5);
}

// PlaySound is called directly on a tile that was given its own notes, without starting the field.
// A scale of 1 makes UI units and scene units equal, so the wait is simply delay / Speed.
TEST(GameScenario, DelayedNotesWaitTheScrollTimeOfTheirDistance) {
    GameScenario g(ChartJson(PlainTiles(6)));
    InfoNode* tile = LowestTile();
    tile->lstKey = {60, 62};
    tile->lstAppear = {0, 40};
    tile->xScale = 1;
    tile->isPlaySound = false;
    Field().Speed = 1300;
    g.t->audio.ClearEvents();
    const uint64_t start = Time::frameCount();
    tile->PlaySound();
    g.Frames(3);
    const auto& ev = g.t->audio.Events();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].clip, "SoundNotes/60");
    EXPECT_EQ(ev[0].frame, start) << "at once";
    EXPECT_EQ(ev[1].clip, "SoundNotes/62");
    EXPECT_EQ(ev[1].frame, start + 2) << "40 / 1300 s = 0.031 s: the second frame after";
}

// With the game's own scale (1.625 scene units a UI unit), a note's delay in UI units scrolls at Speed / 1.625.
TEST(GameScenario, DelayedNotesWaitInUiUnitsAtTheGamesScale) {
    struct Case {
        int appear;
        float speed;
        uint64_t frames;   // the first frame at least appear x 1.625 / speed seconds after the touch
    };
    // The frame numbers are the waits times 60, rounded up: 0.2625 s is 15.75 frames, so 16, and
    // 0.4417 s is 26.5 frames, so 27.
    const Case cases[] = {
        {210, 1300, 16},   // 0.2625 s (without the scale, 0.16 s: frame 10)
        {530, 1950, 27},   // 0.4417 s (without it, 0.27 s: frame 17)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.appear) + " units at " + std::to_string(c.speed));
        GameScenario g(ChartJson(PlainTiles(6)));
        InfoNode* tile = LowestTile();
        // The frame numbers hold only for this scale, so a different one stops the test before it
        // can report misleading frames.
        ASSERT_FLOAT_EQ(tile->xScale, 1.625f) << "the tile takes the game's scale";
        tile->lstKey = {60, 64};
        tile->lstAppear = {0, c.appear};
        tile->isPlaySound = false;
        Field().Speed = c.speed;
        g.t->audio.ClearEvents();
        const uint64_t start = Time::frameCount();
        tile->PlaySound();
        g.Frames(40);
        const auto& ev = g.t->audio.Events();
        const auto late = std::find_if(ev.begin(), ev.end(), [](const auto& e) { return e.clip == "SoundNotes/64"; });
        // Guards the use of the iterator below when the late note never played within the 40
        // frames.
        ASSERT_NE(late, ev.end());
        EXPECT_EQ(late->frame, start + c.frames);
    }
}

// The count sounds come 0.55 s apart, at 0, 0.55, 1.10 and 1.65 s, and the field starts 0.75 s
// after the last. The tolerances are a little over one frame for the sounds and a little over two
// for the start.
TEST(GameScenario, CountDownTakesTwoPointFourSecondsWithItsSounds) {
    GameScenario g(ChartJson(PlainTiles(6)));
    g.t->audio.ClearEvents();
    g.Click("ButtonOriginal");
    const double pressed = Time::time() - 1.0 / 60;   // the click ran on the release frame, one frame before now
    std::vector<double> starts, ends;
    // Stays negative until the field runs. If it never does, the loop ends after 200 frames, about
    // 3.3 s, and the start time check fails.
    double running = -1;
    bool touchesOn = false, starLineShown = false;
    for (int f = 0; f < 200 && running < 0; ++f) {
        g.Frames(1);
        // Touches and star line are read in the very frame the field starts, so a later switch-on
        // would be noticed.
        if (Field().isRunNotes) {
            running = Time::time();
            touchesOn = PlayManager::isActiveTouch;
            starLineShown = g.E().Find("StarLineManager")->activeSelf();
        }
    }
    for (auto& e : g.t->audio.Events()) {
        if (e.clip == "sfx/CountStart") starts.push_back(e.time - pressed);
        if (e.clip == "sfx/CountEnd") ends.push_back(e.time - pressed);
    }
    ASSERT_EQ(starts.size(), 3u);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_NEAR(starts[0], 0.0, 0.02);
    EXPECT_NEAR(starts[1], 0.55, 0.02);
    EXPECT_NEAR(starts[2], 1.10, 0.02);
    EXPECT_NEAR(ends[0], 1.65, 0.02);
    EXPECT_NEAR(running - pressed, 2.4, 0.04);
    EXPECT_TRUE(touchesOn);
    EXPECT_TRUE(starLineShown);
}

// The count-down and the loading of the notes run side by side, and the field needs both. The
// answer is held back before the click, so the notes cannot be ready early.
TEST(GameScenario, TheFieldWaitsForTheSongsNotesWhenTheDecoderAnswersLate) {
    GameScenario g(ChartJson(PlainTiles(6)));
    g.t->audio.HoldPrepared(true);
    g.Click("ButtonOriginal");
    g.Frames(60 * 5);   // twice the count-down
    EXPECT_FALSE(Field().isRunNotes) << "no field before its notes can sound";
    EXPECT_FALSE(PlayManager::isActiveTouch);
    g.t->audio.HoldPrepared(false);
    int frames = 0;
    while (!Field().isRunNotes && frames < 60) {
        g.Frames(1);
        ++frames;
    }
    EXPECT_TRUE(Field().isRunNotes);
    // 20 frames are a third of a second, far less than a count-down, so the count must have run
    // during the wait and not start over afterwards.
    EXPECT_LE(frames, 20) << "the count-down's last fade, then the field";
    EXPECT_TRUE(PlayManager::isActiveTouch);
}

// The lanes are drawn once and must survive a restart, while stars, score, field height and
// touched tiles go back to their first state.
TEST(GameScenario, ReplayKeepsTheLanesAndAsksForTheModeAgain) {
    GameScenario g(ChartJson(PlainTiles(9)));
    std::vector<int> lanes;
    for (auto& t : Field().lstTiles) lanes.push_back(t.xPos);
    g.Play();
    g.Autoplay(true);
    // Nine tiles scroll by in about 4 s and the field stops 1.5 s after the third star, so 8 s is
    // enough for both.
    g.Seconds(8);   // won: the field has stopped
    // Switched off before the restart, so nothing touches the fresh tiles that are checked at the
    // end.
    g.Autoplay(false);
    ASSERT_FALSE(Field().isRunNotes);
    Controller().RestartGame();
    g.Frames(10);
    EXPECT_TRUE(Controller().isLoadDone);
    EXPECT_TRUE(g.E().Find("ModeGame")->activeSelf());
    std::vector<int> after;
    for (auto& t : Field().lstTiles) after.push_back(t.xPos);
    EXPECT_EQ(after, lanes);
    EXPECT_EQ(Field().iStar, 0);
    EXPECT_EQ(Controller().iScore, 0);
    EXPECT_FLOAT_EQ(Field().gameObject->localPosition.y, Field().yPosFirts);
    // The five pool objects must again hold the first five tiles, in song order.
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(Field().lstNotesPool[static_cast<size_t>(k)]->gameObject->localPosition.x, lanes[static_cast<size_t>(k)]);
        EXPECT_FALSE(Field().lstNotesPool[static_cast<size_t>(k)]->isTouchDown);
    }
}

TEST(GameScenario, AThemeChangeReskinsEveryTileAndTheSameThemeTouchesNothing) {
    GameScenario g(ChartJson(PlainTiles(6)));
    for (InfoNode* n : Field().lstNotesPool) EXPECT_EQ(n->imgNote->sprite.Name(), "theme0/tile");
    g.E().store.SetInt("KEY_ITEM_SELECTED", 3);
    Controller().SetupTheme();
    for (InfoNode* n : Field().lstNotesPool) {
        EXPECT_EQ(n->imgNote->sprite.Name(), "theme3/tile");
        EXPECT_EQ(n->imgNoteLong->sprite.Name(), "theme3/long");
        EXPECT_EQ(n->imgNoteTap->sprite.Name(), "theme3/hold");
    }
    EXPECT_EQ(Controller().distanceHand, Controller().lstTheme[3]->distanceHand);
    // An emptied picture serves as a marker: if the second SetupTheme applied the theme again, it
    // would be filled in.
    Field().lstNotesPool[0]->imgNote->sprite = {};
    Controller().SetupTheme();
    EXPECT_FALSE(Field().lstNotesPool[0]->imgNote->sprite.Valid()) << "the theme in use is not applied again";
}

TEST(GameScenario, TheStoredThemeReachesEveryTileAtTheFirstOpeningAndEveryOpeningResetsTheBackground) {
    GameScenario g(ChartJson(PlainTiles(9)), RuntimePlatform::Android, {{"KEY_ITEM3", 1}, {"KEY_ITEM_SELECTED", 3}});
    g.Frames(20);   // the field, then the background's reset (a frame per picture)
    ASSERT_EQ(Field().lstNotesPool.size(), 5u);
    for (InfoNode* n : Field().lstNotesPool) {
        EXPECT_EQ(n->imgNote->sprite.Name(), "theme3/tile");
        EXPECT_EQ(n->imgNoteLong->sprite.Name(), "theme3/long");
        EXPECT_EQ(n->imgNoteTap->sprite.Name(), "theme3/hold");
        EXPECT_EQ(n->distanceHand, static_cast<float>(Controller().lstTheme[3]->distanceHand));
    }
    EXPECT_EQ(Controller().idTheming, 3);
    EXPECT_EQ(Controller().distanceHand, Controller().lstTheme[3]->distanceHand);
    EXPECT_TRUE(BGController::instance->isLoadDone);

    // Each later opening (the way back from the menu) resets the background and tells the transition once; a
    // replay does not tell it.
    int playDone = 0;
    Loader::instance->hooks.Show_Banner = [&] { ++playDone; };   // where the transition's reveal ends
    GameObject* screen = Controller().gameObject;
    for (int opening = 1; opening <= 2; ++opening) {
        // Two steps take the background from 0 to 2, so the return to 0 after reopening cannot be
        // mistaken for a background that never moved.
        BGController::instance->NextColor();
        BGController::instance->NextColor();
        g.Seconds(1);
        ASSERT_EQ(BGController::instance->idColor, 2);
        // Switching the screen off and on again is what counts as a new opening; the scenario
        // itself is not rebuilt.
        screen->SetActive(false);
        screen->SetActive(true);
        g.Frames(12);
        EXPECT_EQ(BGController::instance->idColor, 0) << "opening " << opening;
        EXPECT_TRUE(BGController::instance->isLoadDone);
        EXPECT_FLOAT_EQ(BGController::instance->lstBG[0]->alpha(), 1.f);
        EXPECT_FLOAT_EQ(BGController::instance->lstBG[2]->alpha(), 0.f);
        g.Seconds(0.5);
        // The counter is never cleared, so it must equal the number of openings so far. It must
        // still be 2 after the restart below.
        EXPECT_EQ(playDone, opening);
    }
    Controller().RestartGame();
    g.Frames(12);
    EXPECT_TRUE(Controller().isLoadDone);
    g.Seconds(0.5);
    EXPECT_EQ(playDone, 2);
}

// The bottom area covers the lowest band of the screen; a touch there must still reach the tile under it. Rows are
// screen pixels of the 1920-pixel headless screen, down to the last one.
TEST(GameScenario, ATileCanBeTouchedDownToTheLowestRowOfPixels) {
    const float rows[] = {1500, 1600, 1700, 1800, 1860, 1890, 1919};
    for (RuntimePlatform platform : {RuntimePlatform::Android, RuntimePlatform::Desktop}) {
        for (float row : rows) {
            SCOPED_TRACE(std::string(platform == RuntimePlatform::Android ? "finger" : "mouse") + " at row " + std::to_string(row));
            GameScenario g(ChartJson(PlainTiles(9)), platform);
            g.Play();
            // Turns the pixel row into a scene height, because rows count downward from the top
            // while scene heights grow upward. The tile's edges are then compared in scene units.
            const float sceneY = g.E().camera.ScreenToWorldPoint({540, row}).y;
            InfoNode* tile = LowestTile();
            ASSERT_NE(tile, nullptr);
            // Wait until the tile's picture covers the row with some margin on both sides.
            const float height = static_cast<float>(tile->sizeN);
            // Both edges are worked out at each call, since the tile moves between the frames of
            // the wait below.
            auto bottom = [&] { return tile->gameObject->TransformPoint({0, 0}).y; };
            auto top = [&] { return tile->gameObject->TransformPoint({0, height}).y; };
            for (int f = 0; f < 120 && !(bottom() < sceneY - 30 && top() > sceneY + 30); ++f) g.Frames(1);
            ASSERT_TRUE(bottom() < sceneY - 30 && top() > sceneY + 30);
            const float x = g.E().camera.WorldToScreenPoint(tile->gameObject->WorldPosition()).x;
            g.Tap({x, row});
            EXPECT_TRUE(tile->isTouchDown);
            EXPECT_EQ(Controller().iScore, 5);
            // The field scrolls another 480 UI units, one and a half tile heights, so a tile
            // wrongly taken as missed has time to stop it.
            g.Seconds(0.6);
            EXPECT_TRUE(Field().isRunNotes) << "the touched tile was counted as missed";
        }
    }
}

// The chart tool's length estimate is what a player sees: a song of plain tiles, autoplayed, is won when its last
// tile leaves the screen, one tile height after the estimate (the first tile starts a tile above the bottom).
TEST(GameScenario, TheChartToolsLengthIsTheTimeTheSongScrolls) {
    // Two lengths tell a fixed offset from a wrong rate: 30 tiles scroll for about 12 s and 90 for
    // about 36 s, so a small error in speed would pass the 0.1 s limit in the longer song.
    for (int tiles : {30, 90}) {
        SCOPED_TRACE(tiles);
        const Json chart = ChartJson(PlainTiles(tiles));
        const charttool::Check check = charttool::CheckChart(chart.dump());
        ASSERT_TRUE(check.Ok());
        GameScenario g(chart);
        // The tool works with its own tile size, so its estimate fits the game only while the two
        // sizes agree.
        EXPECT_EQ(Controller().sizeNode, charttool::kSizeNode);
        g.Play();
        g.Autoplay(true);
        const double start = Time::time();
        for (int f = 0; f < 60 * 60 && Field().iStar < 3; ++f) g.Frames(1);
        ASSERT_EQ(Field().iStar, 3);
        const double played = Time::time() - start;
        // Tile height in scene units divided by scene units a second: 320 x 1.625 = 520, which
        // takes 0.4 s at 2.5 tiles a second.
        const double tileSeconds = Controller().sizeNode * Controller().xScaleUI / SpawnNode::kSpeedOriginal;
        EXPECT_NEAR(played, check.seconds + tileSeconds, 0.1);
    }
}

TEST(GameController, TileUnitComesFromTheTopMarkerTruncatedAndHalved) {
    struct Case {
        float y;
        int sizeNode;
    };
    // The fraction is dropped at both steps: 961.7 becomes 961 and half of that, 480.5, becomes
    // 480; 959 gives 479.5 and so 479.
    for (Case c : {Case{961.7f, 480}, Case{960, 480}, Case{959, 479}, Case{640, 320}}) {
        test::TestEngine t;
        // Created inactive so that the marker, the theme root and the scale are all set before
        // SetActive runs the controller's setup, which works out sizeNode and xScaleUI.
        GameObject* root = t->CreateRoot("GamePlayManager", false);
        GameObject* top = root->AddChild("PoinTop");
        top->localPosition.y = c.y;
        auto* gm = root->AddComponent<GamePlayManager>();
        gm->PoinTop = top;
        gm->UITheme = root;
        root->localScale = {1.625f, 1.625f};
        root->SetActive(true);
        EXPECT_EQ(gm->sizeNode, c.sizeNode) << c.y;
        EXPECT_FLOAT_EQ(gm->xScaleUI, 1.625f);
    }
}

TEST(GameScenario, FirstPassScrollsTwoAndAHalfTilesASecond) {
    GameScenario g(ChartJson(PlainTiles(20)));
    EXPECT_EQ(Controller().sizeNode, 320);
    EXPECT_FLOAT_EQ(Controller().xScaleUI, 1.625f);
    g.Play();
    // Without touches the first tile would be missed within the second measured, and the field
    // would stop.
    g.Autoplay(true);
    const float y = Field().gameObject->localPosition.y;
    g.Seconds(1);
    // The field moves down, so the earlier height is the larger one: 800 units in a second over a
    // tile of 320 gives 2.5.
    EXPECT_NEAR((y - Field().gameObject->localPosition.y) / Controller().sizeNode, 2.5, 0.01);
}

TEST(GameScenario, BrokenChartLeavesTheLevelUnplayableWithAMessage) {
    // Declared before the scenario so that lines logged while the screen is being built are caught
    // too.
    test::LogCapture log;
    GameScenario g(std::vector<test::Song>{{"Fixture", "Broken", Json("not base64 at all!")}}, RuntimePlatform::Android, {},
                   test::Opening::Menu);
    g.Click("ButtonPlaying");
    g.Seconds(1);
    EXPECT_TRUE(Field().isChartBroken);
    EXPECT_FALSE(g.E().Find("ModeGame")->activeSelf());
    GameObject* message = g.E().Find("NotiChartBroken");
    EXPECT_TRUE(message->ActiveInHierarchy());
    EXPECT_FALSE(g.E().Find("Loader")->activeSelf()) << "the message is revealed, not left under the overlay";
    EXPECT_TRUE(log.Contains("metadata/Fixture-Broken"));
    // The message closes by itself: nothing is clicked here, and the menu must be usable again
    // within 3 s.
    EXPECT_TRUE(g.WaitUntilPressable("ButtonPlaying", 3)) << "back to the menu after the message";
    EXPECT_FALSE(g.E().Find("GamePlayManager")->activeSelf());
    EXPECT_EQ(g.E().store.GetInt("KEY_LEVEL_HIGHTSCORE0"), 0);
}

// A frame long enough to carry the lowest tile from above the bottom area to below it (a fast Challenge pass at
// the clamped frame time): the tile is still recycled when touched and still a miss when not.
struct CrossingInOneFrame : ::testing::TestWithParam<bool> {};

// Both outcomes share one set-up: the field jumps past the bottom area in a single frame, so the
// tile's collider is never seen overlapping it. The crossing must still be noticed and judged by
// whether the tile was touched.
TEST_P(CrossingInOneFrame, RecyclesATouchedTileAndMissesAnUntouchedOne) {
    const bool touched = GetParam();
    GameScenario g(ChartJson(PlainTiles(30)));
    g.Play();
    InfoNode* low = LowestTile();
    ASSERT_NE(low, nullptr);
    if (touched) {
        g.E().input.TouchDown(1, ScreenOf(g, *low));
        g.Frames(1);
        g.E().input.TouchUp(1);
        g.Frames(1);
        ASSERT_TRUE(low->isTouchDown);
    }
    const Rect area = Controller().BoxDownLose->SceneBounds();
    const Rect tile = low->boxColl->SceneBounds();
    ASSERT_GE(tile.y, area.y + area.h) << "the tile is still above the area";
    // One frame moves the field far enough that the tile's collider ends below the area's lower edge.
    const float distance = tile.y + tile.h - area.y + 10;
    const float speed = Field().Speed;
    // A frame lasts 1/60 s, so this speed moves the field by exactly the distance wanted. The
    // normal speed returns right after that frame, or the next tiles would shoot past as well.
    Field().Speed = distance * 60;
    g.Frames(1);
    Field().Speed = speed;
    const Rect after = low->boxColl->SceneBounds();
    if (touched) {
        EXPECT_TRUE(Field().isRunNotes);
        EXPECT_EQ(Field().countTap, 1) << "the tile was recycled";
        // Five tiles are shown at the start, and recycling the first one brings in the sixth, at
        // index 5.
        EXPECT_EQ(Field().idNodeShowed, 6);
        EXPECT_FLOAT_EQ(low->gameObject->localPosition.y, static_cast<float>(Field().lstTiles[5].yPos)) << "with the sixth tile";
        EXPECT_FALSE(low->isTouchDown);
        g.Frames(2);
        EXPECT_EQ(Field().countTap, 1) << "and counted once";
        EXPECT_EQ(CountClip(g.t->audio, "sfx/Fail"), 0);
    } else {
        EXPECT_LT(after.y + after.h, area.y) << "the tile is below the area";
        EXPECT_FALSE(Field().isRunNotes) << "the miss stopped the field";
        EXPECT_EQ(CountClip(g.t->audio, "sfx/Fail"), 1);
        EXPECT_EQ(Field().countTap, 0);
        // Lift, six flash steps and a small margin, in that order; the continue offer opens only
        // after them.
        g.Seconds(0.5 + 0.6 + 0.1);
        EXPECT_TRUE(g.E().Find("SceneContinues")->activeSelf()) << "the continue offer opens after the flashing";
    }
}

INSTANTIATE_TEST_SUITE_P(TouchedOrNot, CrossingInOneFrame, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Touched" : "Untouched"; });

}  // namespace
}  // namespace kf
