// A song that ends in a long tile, missed near its end, continued by a gem and then won: the won field must be
// played out, taps on the results must not touch it, and the next game of the level (by Home or by Replay) must
// start from a standing field and play out to its three stars. And the results never pass a press to the tiles.
#include <gtest/gtest.h>

#include <algorithm>

#include "gameplay/GamePlayManager.h"
#include "gameplay/InfoNode.h"
#include "gameplay/SpawnNode.h"
#include "outcome/OutcomeFixture.h"
#include "outcome/SceneEndGame.h"
#include "support/GameFixture.h"

namespace kf {
namespace {

using test::ChartJson;
using test::GameScenario;
using test::PlainTiles;

// Twenty plain tiles and a last tile held for five tile lengths.
Json LongLastTile() {
    auto tiles = PlainTiles(20);
    tiles.push_back({20 * 480, 5 * 480, {{72, 0}}});
    return ChartJson(tiles);
}

SpawnNode& Field() { return *SpawnNode::instance; }

bool Shown(Engine& e, const char* name) { return e.Find(name, true) != nullptr; }

// Pool tiles with some of their picture on the screen.
int TilesOnScreen(Engine& e) {
    int n = 0;
    for (InfoNode* node : Field().lstNotesPool) {
        if (!node->gameObject->ActiveInHierarchy()) continue;
        const float bottom = e.camera.WorldToScreenPoint(node->gameObject->TransformPoint({0, 0})).y;
        const float top = e.camera.WorldToScreenPoint(node->gameObject->TransformPoint({0, static_cast<float>(node->sizeN)})).y;
        if (std::min(bottom, top) < e.camera.screenSize.y && std::max(bottom, top) > 0) ++n;
    }
    return n;
}

int NotesPlayed(const AudioDevice& audio) {
    return static_cast<int>(std::count_if(audio.Events().begin(), audio.Events().end(),
                                          [](const AudioEvent& ev) { return ev.clip.rfind("SoundNotes/", 0) == 0; }));
}

template <class P>
bool RunUntil(GameScenario& g, P pred, double maxSeconds) {
    for (int f = 0; f < static_cast<int>(maxSeconds * 60) && !pred(); ++f) g.Frames(1);
    return pred();
}

struct Case {
    const char* name;
    int bestStars;   // 3: the win goes straight to the results; else through the gold rain
    bool replay;     // the next game by the results' Replay, else by Home and the menu's play button
};

// One case from the mode choice to the end of the next game (its own function, so a failed step ends only it).
void PlayCase(const Case& c) {
    GameScenario g(LongLastTile(), RuntimePlatform::Android, {{"KEY_GEM", 1}, {"KEY_LEVEL_STAR0", c.bestStars}});
    Engine& e = g.E();
    g.Play();
    g.Autoplay(true);
    // The player looks away once the last tile has come into the field, and continues with the gem.
    ASSERT_TRUE(RunUntil(g, [] { return Field().idNodeShowed >= static_cast<int>(Field().lstTiles.size()); }, 20));
    g.Autoplay(false);
    ASSERT_TRUE(RunUntil(g, [&] { return Shown(e, "SceneContinues"); }, 6)) << "the next tile goes by untouched";
    g.Click("ButtonGem");
    ASSERT_FALSE(Shown(e, "SceneContinues"));
    g.Autoplay(true);
    ASSERT_TRUE(RunUntil(g, [&] { return Shown(e, "SceneEndGame"); }, 30)) << "the song is won";
    g.Autoplay(false);
    EXPECT_EQ(GamePlayManager::instance->iStar, 3);
    EXPECT_EQ(TilesOnScreen(e), 0) << "the third star came before the last tile had left the screen";

    // On the results, a restless player taps across all four lanes before leaving.
    ASSERT_TRUE(RunUntil(g, [] { return !SceneEndGame::instance->PanelActive->activeSelf(); }, 10)) << "the results' buttons never came in";
    const float wonAt = Field().gameObject->localPosition.y;
    const int notes = NotesPlayed(g.t->audio);
    for (float x : {135.f, 405.f, 675.f, 945.f}) g.Tap({x, 1000});
    g.Seconds(1);
    EXPECT_EQ(NotesPlayed(g.t->audio), notes) << "a tap on the results played a tile";
    EXPECT_FLOAT_EQ(Field().gameObject->localPosition.y, wonAt) << "a tap on the results moved the won field";

    if (c.replay) {
        g.Click("Replay");
    } else {
        g.Click("Home");
        // The rate prompt may come up over the menu first.
        ASSERT_TRUE(RunUntil(g, [&] { return g.WaitUntilPressable("ButtonPlaying", 0) || g.WaitUntilPressable("ButtonLater", 0); }, 5));
        if (g.WaitUntilPressable("ButtonLater", 0)) g.Click("ButtonLater");
        ASSERT_TRUE(g.WaitUntilPressable("ButtonPlaying", 5));
        g.Click("ButtonPlaying");
    }
    ASSERT_TRUE(g.WaitUntilPressable("ButtonOriginal", 5));

    // The new field stands still under the mode choice and through the count-down.
    const float laidAt = Field().gameObject->localPosition.y;
    g.Seconds(1);
    EXPECT_FLOAT_EQ(Field().gameObject->localPosition.y, laidAt) << "the field runs under the mode choice";
    g.Click("ButtonOriginal");
    g.Seconds(2);
    ASSERT_TRUE(GamePlayManager::instance->IsCountingDown());
    EXPECT_FLOAT_EQ(Field().gameObject->localPosition.y, laidAt) << "the field runs during the count-down";

    // And the game plays out to its three stars, every tile played.
    g.Autoplay(true);
    ASSERT_TRUE(RunUntil(g, [&] { return Shown(e, "SceneEndGame"); }, 40)) << "the next game never ends";
    EXPECT_EQ(GamePlayManager::instance->iStar, 3);
    EXPECT_EQ(GamePlayManager::instance->iScore, Field().totalScore);
}

TEST(FieldAfterWin, ALateContinueWonLeavesNothingRunningIntoTheNextGame) {
    const Case cases[] = {
        {"gold rain, then Home", 0, false},
        {"gold rain, then Replay", 0, true},
        {"straight to the results, then Home", 3, false},
        {"straight to the results, then Replay", 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayCase(c);
    }
}

// The results of a game won while tiles still show (the win is called on a running field): a press on one of those
// tiles, through the results, plays nothing, scores nothing and starts nothing, and Replay lays out a standing field.
TEST(FieldAfterWin, TheResultsPassNoPressToTheTilesUnderThem) {
    test::OutcomeGame g({{"KEY_LEVEL_STAR0", 3}});
    g.PlayOriginal();
    g.Seconds(0.5);
    g.gm->iStar = 3;
    g.gm->EndNoteWin();
    ASSERT_TRUE(g.Active("SceneEndGame"));
    ASSERT_TRUE(g.RunUntil([] { return !SceneEndGame::instance->PanelActive->activeSelf(); }, 10)) << "the results' buttons never came in";
    // The tiles on the screen, each pressed where no button of the results lies over it.
    auto onAButton = [&](Vector2 at) {
        const Graphic* top = g.E().events.RaycastTop(at);
        for (const GameObject* o = top ? top->gameObject : nullptr; o; o = o->Parent())
            if (o->GetComponent<Button>()) return true;
        return false;
    };
    std::vector<std::pair<InfoNode*, Vector2>> under;
    for (InfoNode* node : Field().lstNotesPool) {
        if (!node->gameObject->ActiveInHierarchy()) continue;
        for (float up = 40; up < static_cast<float>(node->sizeN); up += 40) {
            const Vector2 at = g.E().camera.WorldToScreenPoint(node->gameObject->TransformPoint({0, up}));
            if (at.y > 0 && at.y < g.E().camera.screenSize.y && !onAButton(at)) {
                under.emplace_back(node, at);
                break;
            }
        }
    }
    ASSERT_FALSE(under.empty()) << "no tile left under the results";
    const float field = Field().gameObject->localPosition.y;
    const int score = g.gm->iScore;
    g.Sounds();
    for (auto [node, at] : under) {
        g.Tap(at);
        EXPECT_FALSE(node->isTouchDown) << "tile " << node->gameObject->name;
    }
    g.Seconds(1);
    const auto sounds = g.Sounds();
    EXPECT_EQ(std::count_if(sounds.begin(), sounds.end(), [](const std::string& c) { return c.rfind("SoundNotes/", 0) == 0; }), 0);
    EXPECT_EQ(g.gm->iScore, score);
    EXPECT_FLOAT_EQ(Field().gameObject->localPosition.y, field);

    g.Click("Replay");
    ASSERT_TRUE(g.WaitUntilPressable("ButtonOriginal", 5));
    const float laidAt = Field().gameObject->localPosition.y;
    g.Seconds(1);
    EXPECT_FLOAT_EQ(Field().gameObject->localPosition.y, laidAt) << "the field runs under the mode choice";
}

}  // namespace
}  // namespace kf
