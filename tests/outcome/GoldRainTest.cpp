// The bonus gold rain on the real game: lines made over frames, the fall of 24 tile units in 6 s, touches through
// the touch dispatcher, a collected note that counts once, hidden notes, and a second rain reusing the lines.
#include <gtest/gtest.h>

#include <set>

#include "outcome/GoldWinDown.h"
#include "outcome/InfoGoldWinDown.h"
#include "outcome/OutcomeFixture.h"
#include "outcome/SceneEndGame.h"
#include "platform/Physics2D.h"
#include "platform/Time.h"

namespace kf {
namespace {

using test::OutcomeGame;

// Wins a real Original game and follows the gold rain from the making of its notes to the results
// that take over its count. The fixture owns the game through g, while rain is a plain pointer to
// that game's rain, so a test that replaces g must fetch rain again. Win starts the rain, Falling
// tells when the drop has begun, and Touchable with TouchNote then feed presses through the
// engine's input. The notes keep moving between frames, so screen positions are worked out at the
// moment of use.
struct GoldRain : ::testing::Test {
    void SetUp() override {
        g = std::make_unique<OutcomeGame>();
        rain = GoldWinDown::instance;
        ASSERT_NE(rain, nullptr);
        g->PlayOriginal();
    }
    // A won Original game on a level without three stars yet: the controller starts the rain.
    void Win() {
        // With three stars this is worth 31 gold before any rain: 150 / 100 truncates to 1, and
        // the stars add 30.
        g->gm->iScore = 150;
        g->gm->iStar = 3;
        g->gm->EndNoteWin();
    }
    // Being active is not enough: the rain is active from the win on, while its notes are still
    // being made. Once the fall ends the object is switched off, so this turns false again.
    bool Falling() { return rain->gameObject->activeSelf() && rain->cgNodeGold->alpha == 1.f; }
    // Screen point of a note's middle.
    Vector2 Centre(InfoGoldWinDown* note) {
        // A note's origin lies on its bottom edge, so the middle is taken from the collider's
        // bounds, not from the note's own position.
        const Rect b = note->gameObject->GetComponent<BoxCollider2D>()->SceneBounds();
        return g->E().camera.WorldToScreenPoint({b.x + b.w / 2, b.y + b.h / 2});
    }
    bool OnScreen(InfoGoldWinDown* note) {
        const Vector2 p = Centre(note);
        // The margin of 100 pixels keeps out notes whose middle is at or beyond the top or bottom
        // edge, where a press could miss.
        return p.y > 100 && p.y < g->E().camera.screenSize.y - 100;
    }
    // The shown, uncollected notes on screen now.
    std::vector<InfoGoldWinDown*> Touchable() {
        std::vector<InfoGoldWinDown*> out;
        // The list runs line by line from the lowest, so front() of the result is in the lowest
        // line on screen, the next to leave it.
        for (auto* n : rain->lstGold)
            if (n->gameObject->activeSelf() && !n->IsCollected() && OnScreen(n)) out.push_back(n);
        return out;
    }
    void TouchNote(InfoGoldWinDown* note, int finger) {
        g->E().input.TouchDown(finger, Centre(note));
        // The frame between down and up lets the press be handled while the finger is still down.
        g->Frames(1);
        g->E().input.TouchUp(finger);
    }
    std::unique_ptr<OutcomeGame> g;
    GoldWinDown* rain = nullptr;
};

TEST_F(GoldRain, LinesAreMadeOverFramesAndTheRainFallsTwentyFourTileUnitsInSixSeconds) {
    const int unit = g->gm->sizeNode;
    ASSERT_EQ(unit, 320);
    Win();
    EXPECT_TRUE(rain->gameObject->activeSelf());
    EXPECT_EQ(rain->yPosEnd, -unit * 21);
    g->Frames(30);
    // One note at the win and 30 in the 30 frames since make 31; the full 60 need 29 frames more.
    EXPECT_EQ(rain->lstGold.size(), 31u) << "the first note at once, then one a frame";
    ASSERT_TRUE(g->RunUntil([&] { return Falling(); }, 4));
    ASSERT_EQ(rain->gameObject->ChildCount(), 15u);
    ASSERT_EQ(rain->lstGold.size(), 60u);
    for (size_t i = 0; i < 15; ++i) {
        GameObject* line = rain->gameObject->Child(i);
        EXPECT_EQ(line->name, std::to_string(i));
        EXPECT_FLOAT_EQ(line->localPosition.y, static_cast<float>(unit) * static_cast<float>(i)) << "stacked one unit apart";
        for (size_t j = 0; j < 4; ++j) EXPECT_EQ(rain->lstGold[i * 4 + j]->gameObject, line->Child(j)) << "line by line";
    }
    InfoGoldWinDown* shown = nullptr;
    for (auto* n : rain->lstGold)
        if (n->gameObject->activeSelf()) shown = n;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->gameObject->Size(), (Vector2{180, 320}));
    auto* box = shown->gameObject->GetComponent<BoxCollider2D>();
    EXPECT_EQ(box->size, (Vector2{180, 320}));
    // Half the height of 320, so the box reaches from the note's origin up to its top.
    EXPECT_EQ(box->offset, (Vector2{0, 160}));
    EXPECT_EQ(shown->gameObject->tag, "goldwin");

    // The fall: from 3 units to -21 units, linear.
    const double start = Time::time();
    // The fall covers 24 * 320 = 7680 in 6 s, about 21 a frame, so a tolerance of 25 allows for
    // one frame.
    EXPECT_NEAR(rain->gameObject->localPosition.y, 3.f * unit, 25.f);
    g->Seconds(3);
    // Half of the 6 s is 12 units of fall, and 3 - 12 = -9.
    EXPECT_NEAR(rain->gameObject->localPosition.y, -9.f * unit, 25.f);
    ASSERT_TRUE(g->RunUntil([&] { return !rain->gameObject->activeSelf(); }, 4));
    EXPECT_NEAR(Time::time() - start, 6.0, 2.0 / 60);
    EXPECT_FLOAT_EQ(rain->gameObject->localPosition.y, -21.f * unit);
}

TEST_F(GoldRain, NoTouchOpensTheResultsWithNoRainGold) {
    Win();
    ASSERT_TRUE(g->RunUntil([&] { return g->Active("SceneEndGame"); }, 12));
    EXPECT_FALSE(rain->gameObject->activeSelf());
    EXPECT_FALSE(g->Active("txtGoldTaped"));
    EXPECT_EQ(rain->txtGoldTaped->text(), "") << "the label stays empty";
    EXPECT_EQ(SceneEndGame::instance->iGoldPlusWin, 0);
    g->Seconds(3);
    EXPECT_EQ(SceneEndGame::instance->iGoldPlus, 1 + 30) << "150 points and three stars";
}

TEST_F(GoldRain, TwelveTouchesCountTwelveGoldAndReachTheResults) {
    // Empties the record of played clips, so the count of coin sounds below starts here.
    g->Sounds();
    Win();
    ASSERT_TRUE(g->RunUntil([&] { return Falling(); }, 4));
    // At 4 units a second this is 6 units of fall, which brings the first lines down onto the
    // screen.
    g->Seconds(1.5);
    int touched = 0;
    // The finger number also goes up on a pass that finds no note, so no number is used twice, and
    // the limit ends the loop if notes run out.
    for (int finger = 10; touched < 12 && finger < 200; ++finger) {
        auto notes = Touchable();
        if (notes.empty()) {
            g->Frames(1);
            continue;
        }
        TouchNote(notes.front(), finger);
        ++touched;
        EXPECT_EQ(rain->iGoldCount, touched);
    }
    ASSERT_EQ(touched, 12);
    EXPECT_EQ(rain->txtGoldTaped->text(), "<sprite=0> +12");
    EXPECT_EQ(OutcomeGame::Count(g->Sounds(), "sfx/NodeCoin"), 12);
    ASSERT_TRUE(g->RunUntil([&] { return g->Active("SceneEndGame"); }, 6));
    EXPECT_EQ(SceneEndGame::instance->iGoldPlusWin, 12);
    g->Seconds(3);
    EXPECT_EQ(SceneEndGame::instance->txtGoldPlus->text(), "<sprite=0> +43") << "1 + 30 + 12";
}

TEST_F(GoldRain, StandsWhileTheAppIsAwayAndGoesOnAfterResumeWithNoHomeOnItsPanel) {
    Win();
    ASSERT_TRUE(g->RunUntil([&] { return Falling(); }, 4));
    g->Seconds(1);
    g->E().input.Focus(false);
    g->Frames(1);
    const float y = rain->gameObject->localPosition.y;
    // Longer than the whole 6 s fall, so a rain that kept running would be over by now.
    g->Seconds(10);
    EXPECT_EQ(rain->gameObject->localPosition.y, y) << "the rain stands while the app is away";
    EXPECT_FALSE(g->Active("SceneEndGame"));
    g->E().input.Focus(true);
    g->Frames(2);
    EXPECT_EQ(rain->gameObject->localPosition.y, y);
    ASSERT_TRUE(g->Active("ButtonResume")) << "the pause panel on the return";
    EXPECT_FALSE(g->Active("ButtonPauseHome")) << "Home would drop a win only the results store";
    // Touchable looks at a note's state and place, not at what covers it, so it still finds notes
    // under the pause panel.
    auto notes = Touchable();
    ASSERT_FALSE(notes.empty());
    TouchNote(notes.front(), 7);
    EXPECT_EQ(rain->iGoldCount, 0) << "a touch reaches only the panel";
    g->Click("ButtonResume");
    g->Seconds(1.6);
    EXPECT_LT(rain->gameObject->localPosition.y, y) << "the rain goes on after the count";
    notes = Touchable();
    ASSERT_FALSE(notes.empty());
    TouchNote(notes.front(), 8);
    EXPECT_EQ(rain->iGoldCount, 1);
    ASSERT_TRUE(g->RunUntil([&] { return g->Active("SceneEndGame"); }, 8));
    EXPECT_EQ(SceneEndGame::instance->iGoldPlusWin, 1);
}

TEST_F(GoldRain, ACollectedNoteCountsOnceAndAHiddenNoteCannotBeTouched) {
    Win();
    ASSERT_TRUE(g->RunUntil([&] { return Falling(); }, 4));
    g->Seconds(1.5);
    auto notes = Touchable();
    ASSERT_FALSE(notes.empty());
    InfoGoldWinDown* note = notes.front();
    TouchNote(note, 20);
    ASSERT_EQ(rain->iGoldCount, 1);
    EXPECT_FLOAT_EQ(note->imgNoteGold->alpha(), 0.f) << "the note's picture goes at once";
    g->Frames(1);
    TouchNote(note, 21);   // the same note, where it is now
    // This call skips the hit test, so the note itself has to refuse a second collection.
    note->CollGold();      // and straight through the dispatcher's call
    EXPECT_EQ(rain->iGoldCount, 1);
    EXPECT_EQ(rain->txtGoldTaped->text(), "<sprite=0> +1");
    g->Seconds(0.3);
    EXPECT_FLOAT_EQ(note->imgGold->alpha(), 0.f) << "the coin burst away";
    EXPECT_FLOAT_EQ(note->Gold->localScale.x, 1.5f);

    // About one note in five is hidden for the rain; a touch where it would be finds nothing.
    int hidden = 0;
    for (auto* n : rain->lstGold) hidden += !n->gameObject->activeSelf();
    // One in five of 60 is 12; the draw is random, so 4 to 24 are accepted.
    EXPECT_GT(hidden, 3);
    EXPECT_LT(hidden, 25);
    InfoGoldWinDown* gone = nullptr;
    for (auto* n : rain->lstGold)
        if (!n->gameObject->activeSelf() && OnScreen(n)) gone = n;
    if (!gone) {
        ASSERT_TRUE(g->RunUntil([&] {
            for (auto* n : rain->lstGold)
                if (!n->gameObject->activeSelf() && OnScreen(n)) return (gone = n) != nullptr;
            return false;
        }, 3));
    }
    // The won field's tiles stay under the rain (this fixture wins with tiles still unplayed): only a gold note
    // there would be wrong.
    const BoxCollider2D* under = Physics2D::OverlapPoint(g->E().camera.ScreenToWorldPoint(Centre(gone)));
    // The name is read only when the check fails, and then under is not null.
    EXPECT_TRUE(!under || under->gameObject->tag != "goldwin") << under->gameObject->name;
    TouchNote(gone, 30);
    EXPECT_EQ(rain->iGoldCount, 1);
}

TEST_F(GoldRain, ASecondRainReusesTheLinesShowsCollectedNotesAgainAndCountsFromZero) {
    Win();
    ASSERT_TRUE(g->RunUntil([&] { return Falling(); }, 4));
    g->Seconds(1.5);
    std::vector<InfoGoldWinDown*> collected;
    for (int finger = 40; collected.size() < 3 && finger < 100; ++finger) {
        auto notes = Touchable();
        if (notes.empty()) {
            g->Frames(1);
            continue;
        }
        collected.push_back(notes.front());
        TouchNote(notes.front(), finger);
    }
    ASSERT_EQ(rain->iGoldCount, 3);
    ASSERT_TRUE(g->RunUntil([&] { return g->Active("SceneEndGame"); }, 6));
    const std::vector<InfoGoldWinDown*> first = rain->lstGold;

    // The level is played and won again in the same run.
    SceneEndGame::instance->gameObject->SetActive(false);
    const double start = Time::time();
    // The rain is switched on directly because the results have stored three stars for this level
    // by now, and a win through the controller would skip the rain.
    g->gm->NodeGold->SetActive(true);
    EXPECT_EQ(rain->iGoldCount, 0);
    ASSERT_TRUE(g->RunUntil([&] { return Falling(); }, 4));
    // One second for the banner and sixty frames for the reset make 2 s, give or take two frames.
    EXPECT_NEAR(Time::time() - start, 1.0 + 60.0 / 60, 2.0 / 60) << "no line creation: the banner's second and the reset";
    EXPECT_EQ(rain->gameObject->ChildCount(), 15u);
    EXPECT_EQ(rain->lstGold, first) << "the same notes";
    std::set<InfoGoldWinDown*> unique(first.begin(), first.end());
    EXPECT_EQ(unique.size(), 60u);
    for (auto* n : collected) {
        // Which notes are hidden is drawn anew for each rain, so a note collected before may be
        // missing from this one.
        if (!n->gameObject->activeSelf()) continue;   // drawn hidden this time
        EXPECT_FALSE(n->IsCollected());
        EXPECT_FLOAT_EQ(n->imgNoteGold->alpha(), 1.f) << "shown again";
        EXPECT_FLOAT_EQ(n->imgGold->alpha(), 1.f);
        EXPECT_FLOAT_EQ(n->Gold->localScale.x, 1.f);
        EXPECT_TRUE(n->gameObject->GetComponent<BoxCollider2D>()->Live()) << "answers again";
    }
    EXPECT_EQ(rain->txtGoldTaped->text(), "");
    ASSERT_TRUE(g->RunUntil([&] { return g->Active("SceneEndGame"); }, 7));
    EXPECT_EQ(SceneEndGame::instance->iGoldPlusWin, 0);
}

TEST_F(GoldRain, AThreeStarLevelGoesStraightToTheResults) {
    // The first game must be gone before the second is built, since both set the same static
    // instances; assigning alone would build the new one while the old still lives.
    g.reset();
    g = std::make_unique<OutcomeGame>(std::map<std::string, int>{{"KEY_LEVEL_STAR0", 3}});
    // The old pointer went with the first game.
    rain = GoldWinDown::instance;
    g->PlayOriginal();
    Win();
    EXPECT_FALSE(rain->gameObject->activeSelf());
    EXPECT_TRUE(g->Active("SceneEndGame"));
    EXPECT_EQ(SceneEndGame::instance->iGoldPlusWin, 0);
}

}  // namespace
}  // namespace kf
