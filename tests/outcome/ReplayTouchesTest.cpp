// Replay from the results, reached each way a game can end: the mode choice and the count-down that follow take no
// touches, from a finger or from the bot, until the field starts.
#include <gtest/gtest.h>

#include "gameplay/InfoNode.h"
#include "gameplay/PlayManager.h"
#include "outcome/OutcomeFixture.h"
#include "outcome/SceneEndGame.h"

namespace kf {
namespace {

using test::OutcomeGame;

// The tile under screen row 180, above the mode panel (which takes the taps over its own rectangle), or null.
InfoNode* TileAboveThePanel(Engine& e, Vector2* screen) {
    const float y = e.camera.ScreenToWorldPoint({540, 180}).y;
    for (InfoNode* n : SpawnNode::instance->lstNotesPool) {
        if (!n->gameObject->ActiveInHierarchy()) continue;
        const float bottom = n->gameObject->TransformPoint({0, 0}).y;
        const float top = n->gameObject->TransformPoint({0, static_cast<float>(n->sizeN)}).y;
        if (bottom < y && y < top) {
            *screen = {e.camera.WorldToScreenPoint(n->gameObject->WorldPosition()).x, 180};
            return n;
        }
    }
    return nullptr;
}

struct Ending {
    const char* name;
    std::map<std::string, int> store;
    bool win;
    bool botStaysOn;
};

TEST(ReplayTouches, ModeChoiceAndCountDownTakeNoTouchesAfterAnyEnding) {
    const Ending endings[] = {
        {"win straight to the results", {{"KEY_LEVEL_STAR0", 3}}, true, false},
        {"win through the gold rain", {}, true, false},
        {"loss with the continue declined", {}, false, false},
        {"win with the bot left on", {{"KEY_LEVEL_STAR0", 3}}, true, true},
        {"loss with the bot left on", {}, false, true},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        OutcomeGame g(ending.store);
        g.PlayOriginal();
        g.session.autoplay(true);
        if (ending.win) {
            ASSERT_TRUE(g.RunUntil([&] { return g.Active("SceneEndGame"); }, 40));
        } else {
            g.Seconds(2);
            g.session.autoplay(false);
            ASSERT_TRUE(g.RunUntil([&] { return g.Active("SceneContinues"); }, 6));
            g.Click("ButtonClose");
            ASSERT_TRUE(g.RunUntil([&] { return g.Active("SceneEndGame"); }, 0.1));
            if (ending.botStaysOn) g.session.autoplay(true);
        }
        if (!ending.botStaysOn) g.session.autoplay(false);
        ASSERT_TRUE(g.RunUntil([&] { return !SceneEndGame::instance->PanelActive->activeSelf(); }, 8)) << "the results' buttons never came in";
        g.Click("Replay");
        ASSERT_TRUE(g.Active("ModeGame"));

        // A finger on a tile above the mode panel, while the panel is up and during the count-down.
        auto touchATile = [&] {
            Vector2 at;
            InfoNode* tile = TileAboveThePanel(g.E(), &at);
            ASSERT_NE(tile, nullptr);
            g.Tap(at);
            EXPECT_FALSE(tile->isTouchDown);
        };
        g.Frames(3);
        EXPECT_FALSE(PlayManager::isActiveTouch);
        touchATile();
        g.Seconds(1);
        EXPECT_FALSE(SpawnNode::instance->isRunNotes) << "the field started under the open mode choice";
        EXPECT_EQ(g.gm->iScore, 0);
        EXPECT_TRUE(g.Active("ModeGame"));

        g.Click("ButtonOriginal");
        g.Seconds(1);
        EXPECT_TRUE(g.gm->IsCountingDown());
        EXPECT_FALSE(PlayManager::isActiveTouch);
        touchATile();
        EXPECT_FALSE(SpawnNode::instance->isRunNotes);
        EXPECT_EQ(g.gm->iScore, 0);

        // After the count-down the game is played as usual.
        g.Seconds(1.5);
        EXPECT_TRUE(PlayManager::isActiveTouch);
        EXPECT_TRUE(SpawnNode::instance->isRunNotes);
        g.session.autoplay(true);
        g.Seconds(2);
        EXPECT_GT(g.gm->iScore, 0);
        EXPECT_FALSE(g.Active("SceneContinues"));
    }
}

}  // namespace
}  // namespace kf
