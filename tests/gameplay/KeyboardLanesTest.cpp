// The keyboard's lanes in whole games on the headless backend: each lane key lays a finger on its lane's lowest
// untouched tile through the touch path, holds follow the key, doubles take two keys, empty lanes do nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "gameplay/GamePlayManager.h"
#include "gameplay/InfoNode.h"
#include "gameplay/InfoNodeDouble.h"
#include "gameplay/KeyboardLanes.h"
#include "gameplay/PlayManager.h"
#include "gameplay/SpawnNode.h"
#include "platform/Random.h"
#include "support/GameFixture.h"

namespace kf {
namespace {

using test::ChartJson;
using test::ChartTile;
using test::CountClip;
using test::GameScenario;
using test::PlainTiles;

SpawnNode& Field() { return *SpawnNode::instance; }
int Score() { return GamePlayManager::instance->iScore; }

int LaneOfX(float x) {
    for (int l = 0; l < 4; ++l)
        if (std::abs(x - static_cast<float>(Field().arrPosX[static_cast<size_t>(l)])) < 1) return l;
    return -1;
}

// Frames until the tile's lower part is well inside the screen.
void WaitOnScreen(GameScenario& g, const InfoNode& n) {
    const Camera& c = g.E().camera;
    for (int f = 0; f < 300 && n.gameObject->WorldPosition().y + 150 > c.position.y + c.orthographicSize; ++f) g.Frames(1);
}

void Press(GameScenario& g, Key k) {
    g.E().input.KeyPress(k);
    g.Frames(1);
    g.E().input.KeyRelease(k);
    g.Frames(1);
}

const Key kLaneKeys[4][2] = {{Key::D, Key::Left}, {Key::F, Key::Down}, {Key::J, Key::Up}, {Key::K, Key::Right}};

// On both platforms: on the desktop the mouse is the hand, yet the keyboard's fingers take the same touch path.
class KeyLanes : public ::testing::TestWithParam<RuntimePlatform> {};

TEST_P(KeyLanes, EveryKeyOfEveryLaneScoresTheLowestTileOfItsLane) {
    Random::Seed(11);
    GameScenario g(ChartJson(PlainTiles(40)), GetParam());
    g.Play();
    std::map<Key, int> scored;
    int presses = 0;
    while (scored.size() < 8 && presses < 40) {
        // The pool's five tiles come back as touched ones leave the bottom.
        InfoNode* tile = test::LowestUntouchedTile();
        for (int f = 0; f < 120 && !tile; ++f) {
            g.Frames(1);
            tile = test::LowestUntouchedTile();
        }
        ASSERT_NE(tile, nullptr);
        WaitOnScreen(g, *tile);
        const int lane = LaneOfX(tile->gameObject->localPosition.x);
        ASSERT_GE(lane, 0);
        // The lane's key that has scored least so far, so that both keys of every lane get their turn.
        const Key key = scored[kLaneKeys[lane][0]] <= scored[kLaneKeys[lane][1]] ? kLaneKeys[lane][0] : kLaneKeys[lane][1];
        const int before = Score();
        Press(g, key);
        ++presses;
        ASSERT_TRUE(tile->isTouchDown) << "key " << KeyName(key) << " on lane " << lane << ", press " << presses;
        EXPECT_EQ(Score(), before + 5) << KeyName(key);
        ++scored[key];
    }
    EXPECT_EQ(scored.size(), 8u) << "every key of every lane played a tile";
    EXPECT_TRUE(Field().isRunNotes) << "no tile was missed";
    EXPECT_TRUE(PlayManager::isActiveTouch);
}

// A long tile first (lane 3 from the left: J or Up), held by a finger or by its key.
Json LongChart() {
    std::vector<ChartTile> tiles;
    tiles.push_back({0, 960, {{60, 0}, {67, 720}}});   // long: 640 UI units; note 67 at 480 units up
    for (int i = 0; i < 8; ++i) tiles.push_back({960 + i * 480, 480, {{62, 0}}});
    return ChartJson(tiles);
}

TEST_P(KeyLanes, AHeldKeyHoldsALongTileAsAFingerDoes) {
    struct Case {
        bool key;
        double heldSeconds;
        int score;          // one step for the press, one more when the bar fills
        int lateNotes;      // note 67 plays only if the hold reaches it
    };
    const Case cases[] = {{false, 1.2, 10, 1}, {true, 1.2, 10, 1}, {false, 0.2, 5, 0}, {true, 0.2, 5, 0}};
    for (const Case& c : cases) {
        if (!c.key && GetParam() == RuntimePlatform::Desktop) continue;   // a finger is a touch screen's
        GameScenario g(LongChart(), GetParam());
        g.Play();
        InfoNode* longTile = test::LowestUntouchedTile();
        ASSERT_TRUE(longTile->isLongNote);
        ASSERT_EQ(LaneOfX(longTile->gameObject->localPosition.x), 2);
        if (c.key) g.E().input.KeyPress(Key::Up);
        else g.E().input.TouchDown(1, g.E().camera.WorldToScreenPoint(longTile->gameObject->TransformPoint({0, 40})));
        g.Frames(1);
        EXPECT_TRUE(longTile->IsHolding());
        g.Seconds(c.heldSeconds);
        if (c.key) g.E().input.KeyRelease(Key::Up);
        else g.E().input.TouchUp(1);
        g.Frames(1);
        g.Seconds(1.0);
        const std::string what = std::string(c.key ? "key" : "finger") + " held " + std::to_string(c.heldSeconds) + " s";
        EXPECT_FALSE(longTile->IsHolding()) << what;
        EXPECT_EQ(Score(), c.score) << what;
        EXPECT_EQ(CountClip(g.t->audio, "SoundNotes/67"), c.lateNotes) << what;
    }
}

// A double first: 60 at once and 64 a little later, on lanes 3 and 1 from the left.
Json DoubleChart() {
    std::vector<ChartTile> tiles = PlainTiles(8);
    tiles[0].notes = {{60, 0}, {64, 120}};
    return ChartJson(tiles);
}

TEST_P(KeyLanes, BothKeysOfADoubleScoreItAsTwoFingersDo) {
    struct Case {
        std::vector<std::vector<Key>> frames;   // keys pressed together, frame after frame
    };
    const Case cases[] = {{{{Key::D, Key::J}}}, {{{Key::Left}, {Key::Up}}}, {{{Key::J}, {Key::D}}}};
    for (const Case& c : cases) {
        GameScenario g(DoubleChart(), GetParam());
        g.Play();
        InfoNode* first = test::LowestUntouchedTile();
        ASSERT_TRUE(first->isDouble);
        ASSERT_EQ(LaneOfX(first->gameObject->localPosition.x), 2);
        ASSERT_EQ(LaneOfX(first->gameObject->localPosition.x + first->nodeDouble->gameObject->localPosition.x), 0);
        g.t->audio.ClearEvents();
        for (const auto& together : c.frames) {
            for (Key k : together) g.E().input.KeyPress(k);
            g.Frames(1);
            for (Key k : together) g.E().input.KeyRelease(k);
        }
        g.Frames(1);
        EXPECT_EQ(Score(), 10);
        EXPECT_TRUE(first->isTouchDown);
        EXPECT_TRUE(first->nodeDouble->isTouched);
        g.Seconds(0.5);
        EXPECT_EQ(CountClip(g.t->audio, "SoundNotes/60"), 1);
        EXPECT_EQ(CountClip(g.t->audio, "SoundNotes/64"), 1) << "the notes play once";
    }
}

TEST_P(KeyLanes, ALaneKeyLooksPastATouchedSecondTile) {
    GameScenario g(DoubleChart(), GetParam());
    g.Play();
    InfoNode* first = test::LowestUntouchedTile();
    Press(g, Key::D);
    EXPECT_EQ(Score(), 5);
    // Lane 1 from the left now holds no untouched tile unless a later tile came there.
    InfoNode* nextInLane = nullptr;
    for (InfoNode* n : Field().lstNotesPool)
        if (n != first && n->gameObject->ActiveInHierarchy() && LaneOfX(n->gameObject->localPosition.x) == 0 &&
            (!nextInLane || n->gameObject->WorldPosition().y < nextInLane->gameObject->WorldPosition().y))
            nextInLane = n;
    if (nextInLane) WaitOnScreen(g, *nextInLane);
    const int before = Score();
    Press(g, Key::Left);
    EXPECT_EQ(Score(), before + (nextInLane ? 5 : 0)) << "the double's second tile is not scored again";
    if (nextInLane) {
        EXPECT_TRUE(nextInLane->isTouchDown);
    }
}

// One tile on screen at a time: tiles four heights apart.
Json SparseChart() {
    std::vector<ChartTile> tiles;
    for (int i = 0; i < 6; ++i) tiles.push_back({i * 480 * 5, 480, {{60 + i, 0}}});
    return ChartJson(tiles);
}

TEST_P(KeyLanes, AKeyOfALaneWithoutATileOnScreenChangesNothing) {
    GameScenario g(SparseChart(), GetParam());
    g.Play();
    InfoNode* tile = test::LowestUntouchedTile();
    ASSERT_EQ(LaneOfX(tile->gameObject->localPosition.x), 2);
    // At the start and again later: the other lanes' keys touch nothing, stop nothing, miss nothing.
    for (int phase = 0; phase < 2; ++phase) {
        const int lane = LaneOfX(test::LowestUntouchedTile()->gameObject->localPosition.x);
        for (int other = 0; other < 4; ++other) {
            if (other == lane) continue;
            for (Key k : kLaneKeys[other]) {
                const int before = Score();
                const bool running = Field().isRunNotes;
                Press(g, k);
                EXPECT_EQ(Score(), before) << KeyName(k);
                EXPECT_EQ(Field().isRunNotes, running) << KeyName(k);
                EXPECT_TRUE(PlayManager::isActiveTouch) << KeyName(k);
            }
        }
        EXPECT_EQ(CountClip(g.t->audio, "sfx/Fail"), 0);
        if (phase == 0) {
            Press(g, kLaneKeys[lane][0]);
            ASSERT_TRUE(tile->isTouchDown) << "the tile's own key plays it";
            InfoNode* next = test::LowestUntouchedTile();
            ASSERT_NE(next, nullptr);
            WaitOnScreen(g, *next);
        }
    }
}

TEST_P(KeyLanes, RepeatsOfAHeldKeyAndOtherKeysAreIgnored) {
    GameScenario g(ChartJson(PlainTiles(10)), GetParam());
    g.Play();
    // A press of a key already held is a repeat: it lays no second finger.
    g.E().input.KeyPress(Key::J);
    g.Frames(1);
    EXPECT_EQ(Score(), 5);
    for (int i = 0; i < 5; ++i) {
        g.E().input.KeyPress(Key::J);
        g.Frames(1);
    }
    EXPECT_EQ(Score(), 5);
    g.E().input.KeyRelease(Key::J);
    g.Frames(1);
    // Keys that play no lane touch nothing.
    for (Key k : {Key::A, Key::Num1, Key::Return, Key::Tab}) Press(g, k);
    EXPECT_EQ(Score(), 5);
}

INSTANTIATE_TEST_SUITE_P(TouchAndDesktop, KeyLanes, ::testing::Values(RuntimePlatform::Android, RuntimePlatform::Desktop),
                         [](const auto& info) { return info.param == RuntimePlatform::Android ? "Touch" : "Desktop"; });

TEST(LaneKeys, ASetKeyThatAnotherLaneHoldsSwapsAndUnbindableKeysAreRefused) {
    struct Case {
        int lane, set;
        Key key;
        bool accepted;
        LaneKeys expected;
    };
    LaneKeys swapped = LaneKeys::Defaults();
    swapped.keys[0][0] = Key::K;
    swapped.keys[3][0] = Key::D;
    LaneKeys fresh = LaneKeys::Defaults();
    fresh.keys[1][1] = Key::S;
    LaneKeys acrossSets = LaneKeys::Defaults();
    acrossSets.keys[2][0] = Key::Left;
    acrossSets.keys[0][1] = Key::J;
    const Case cases[] = {
        {0, 0, Key::K, true, swapped},
        {1, 1, Key::S, true, fresh},
        {2, 0, Key::Left, true, acrossSets},
        {0, 0, Key::D, true, LaneKeys::Defaults()},
        {0, 0, Key::Escape, false, LaneKeys::Defaults()},
        {0, 0, Key::Space, false, LaneKeys::Defaults()},
        {0, 0, Key::Return, false, LaneKeys::Defaults()},
        {4, 0, Key::S, false, LaneKeys::Defaults()},
        {0, 2, Key::S, false, LaneKeys::Defaults()},
    };
    for (const Case& c : cases) {
        LaneKeys k = LaneKeys::Defaults();
        EXPECT_EQ(k.Set(c.lane, c.set, c.key), c.accepted) << c.lane << "/" << c.set << " " << KeyName(c.key);
        EXPECT_TRUE(k == c.expected) << c.lane << "/" << c.set << " " << KeyName(c.key);
    }
}

TEST(LaneKeys, BadStoredKeysFallBackToTheDefaultsWithOneLogLine) {
    struct Case {
        const char* what;
        std::map<std::string, int32_t> stored;
        bool logged;
        Key lane0;   // what lane 0's first key reads as
    };
    std::map<std::string, int32_t> good;
    LaneKeys custom = LaneKeys::Defaults();
    custom.Set(0, 0, Key::A);
    for (int l = 0; l < 4; ++l)
        for (int s = 0; s < 2; ++s) good[LaneKeys::StoreKey(l, s)] = static_cast<int32_t>(custom.Get(l, s));
    auto with = [&](const std::string& key, int32_t v) {
        auto m = good;
        m[key] = v;
        return m;
    };
    auto without = [&](const std::string& key) {
        auto m = good;
        m.erase(key);
        return m;
    };
    const Case cases[] = {
        {"nothing stored", {}, false, Key::D},
        {"a good set", good, false, Key::A},
        {"an unknown code", with("KEY_LANE2_KEY1", 123456), true, Key::D},
        {"a duplicate", with("KEY_LANE3_KEY0", static_cast<int32_t>(Key::A)), true, Key::D},
        {"escape", with("KEY_LANE1_KEY0", static_cast<int32_t>(Key::Escape)), true, Key::D},
        {"one slot missing", without("KEY_LANE0_KEY1"), true, Key::D},
        {"a negative number", with("KEY_LANE0_KEY0", -5), true, Key::D},
    };
    for (const Case& c : cases) {
        MemoryStore store;
        for (const auto& [k, v] : c.stored) store.SetInt(k, v);
        const auto before = store.All();
        test::LogCapture log;
        const LaneKeys read = LaneKeys::Load(store);
        EXPECT_EQ(log.lines.size(), c.logged ? 1u : 0u) << c.what;
        EXPECT_EQ(read.Get(0, 0), c.lane0) << c.what;
        if (c.logged) {
            EXPECT_TRUE(log.Contains("keyboard: the stored lane keys are not valid")) << c.what;
            EXPECT_TRUE(read == LaneKeys::Defaults()) << c.what;
        }
        EXPECT_EQ(store.All(), before) << c.what << ": reading writes nothing";
    }
}

}  // namespace
}  // namespace kf
