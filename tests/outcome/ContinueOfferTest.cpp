// The continue offer after a real miss: points left, the stars and the flashing one, the 5 s bar, the gem button.
#include <gtest/gtest.h>

#include "gameplay/PlayManager.h"
#include "outcome/OutcomeFixture.h"
#include "outcome/SceneContinues.h"
#include "outcome/SceneEndGame.h"

namespace kf {
namespace {

using test::OutcomeGame;

// Opens the offer the way a player does: a game of the 1500-point song in which no tile is touched.
struct ContinueOffer : ::testing::Test {
    // Empty until Open builds the game, since each test chooses its own starting store.
    std::unique_ptr<OutcomeGame> g;
    // Has to come first in every test, as both the game and the offer are null before it. It
    // returns void because ASSERT_TRUE needs that.
    void Open(const std::map<std::string, int>& store = {}) {
        g = std::make_unique<OutcomeGame>(store);
        g->SelectLevel(1);
        g->PlayOriginal();
        ASSERT_TRUE(g->RunUntil([&] { return g->Active("SceneContinues"); }, 6)) << "the first tile leaves untouched";
        offer = SceneContinues::instance;
    }
    // Stars are shown and hidden by their alpha, not by switching objects; k runs from 0 to 2.
    float Alpha(int k) const { return offer->lstStar[static_cast<size_t>(k)]->alpha(); }
    SceneContinues* offer = nullptr;
};

TEST_F(ContinueOffer, OpensAfterTheMissWithThePointsOfTheWholeSong) {
    Open();
    EXPECT_EQ(SpawnNode::instance->totalScore, 1500);
    // No tile was touched, so the points left are the whole 1500 - 0.
    EXPECT_EQ(offer->txtScoreLater->text(), "+1500 <color=black><size=23>Points left!");
    EXPECT_FLOAT_EQ(Alpha(0), 1.f) << "the star being played for shows";
    EXPECT_FLOAT_EQ(Alpha(1), 0.f);
    EXPECT_FLOAT_EQ(Alpha(2), 0.f);
    EXPECT_EQ(offer->lstStar[0]->sprite.Name(), "stars/staron");
    EXPECT_EQ(offer->lstStar_Off[0]->sprite.Name(), "stars/staroff");
}

TEST_F(ContinueOffer, PointsLeftLabelAndStarsForEachCase) {
    Open();
    struct Case {
        // Stars already earned and points scored. The star at index iStar is the one being played
        // for, so 2 stars make the star at index 2 flash, while 3 leave none to flash.
        int iStar, iScore;
        const char* label;
        float alphas[3];
        int flashing;   // -1: none
    };
    const Case cases[] = {
        {0, 0, "+1500 <color=black><size=23>Points left!", {1, 0, 0}, 0},
        {2, 1000, "+500 <color=black><size=23>Points left!", {1, 1, 1}, 2},
        {3, 1500, "", {1, 1, 1}, -1},
        {3, 1735, "", {1, 1, 1}, -1},   // a Challenge game past the chart's total
    };
    // The offer stays open from case to case, so each Show must also end the flashing begun by the
    // one before: star 2 flashes in the second case and has to hold still in the third.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.iStar << " stars, " << c.iScore << " points");
        offer->Show(c.iStar, c.iScore);
        // With 1000 points, 1500 - 1000 gives "+500". With 1500 nothing is left and with 1735 the
        // difference would be -235, so both leave the label empty.
        EXPECT_EQ(offer->txtScoreLater->text(), c.label);
        // Read before any frame runs, so Show itself must set the alphas.
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(Alpha(k), c.alphas[k]) << "star " << k;
        // Over 0.4 s (one yo-yo out and back) the flashing star dips to nearly 0 and returns; the others hold.
        float lowest[3] = {1, 1, 1}, highest[3] = {0, 0, 0};
        // 24 frames at 60 a second make the 0.4 s. The lowest starts at 1 and the highest at 0, so
        // the first sample already replaces them.
        for (int f = 0; f < 24; ++f) {
            g->Frames(1);
            for (int k = 0; k < 3; ++k) {
                lowest[k] = std::min(lowest[k], Alpha(k));
                highest[k] = std::max(highest[k], Alpha(k));
            }
        }
        for (int k = 0; k < 3; ++k) {
            if (k == c.flashing) {
                // The limits are loose because frames sample the movement and may miss its exact
                // ends.
                EXPECT_LT(lowest[k], 0.1f) << "star " << k << " flashes";
                EXPECT_GT(highest[k], 0.9f) << "star " << k << " flashes";
            } else {
                // Lowest and highest both equal to the expected alpha mean that the star did not
                // move in any of the frames.
                EXPECT_FLOAT_EQ(lowest[k], c.alphas[k]) << "star " << k << " holds";
                EXPECT_FLOAT_EQ(highest[k], c.alphas[k]) << "star " << k << " holds";
            }
        }
    }
}

TEST_F(ContinueOffer, BarEmptiesInFiveSecondsAndTheOfferWaits) {
    Open();
    Image* bar = offer->BarContinues;
    g->Frames(1);
    EXPECT_NEAR(bar->fillAmount, 1.f, 0.01f);
    g->Seconds(2.5);
    // Half of the five seconds leaves half of the bar.
    EXPECT_NEAR(bar->fillAmount, 0.5f, 0.01f);
    g->Seconds(2.5);
    EXPECT_NEAR(bar->fillAmount, 0.f, 0.001f);
    // Waits as long again with the bar at 0, so that a late automatic close would show.
    g->Seconds(5);
    EXPECT_TRUE(g->Active("SceneContinues")) << "an empty bar decides nothing";
    EXPECT_FALSE(g->Active("SceneEndGame"));
    EXPECT_FLOAT_EQ(bar->fillAmount, 0.f);
}

TEST_F(ContinueOffer, GemButtonRefusesWithNoGem) {
    Open();
    g->Sounds();
    g->Click("ButtonGem");
    EXPECT_EQ(OutcomeGame::Count(g->Sounds(), "sfx/NotCur"), 1);
    EXPECT_TRUE(g->Active("SceneContinues"));
    EXPECT_EQ(g->Store().GetInt("KEY_GEM"), 0);
    // The refusal leaves the tiles stopped, just as the miss left them.
    EXPECT_FALSE(SpawnNode::instance->isRunNotes);
}

TEST_F(ContinueOffer, OneGemContinuesAndASecondMissReopensWithAFullBar) {
    Open({{"KEY_GEM", 1}});
    // The field's height while the offer is up; the lift after continuing is measured from here.
    const float lifted = SpawnNode::instance->gameObject->localPosition.y;
    g->Sounds();
    g->Click("ButtonGem");
    EXPECT_EQ(OutcomeGame::Count(g->Sounds(), "sfx/ClickPlay"), 1);
    EXPECT_EQ(g->Store().GetInt("KEY_GEM"), 0);
    EXPECT_FALSE(g->Active("SceneContinues"));
    g->Seconds(0.2);
    EXPECT_NEAR(SpawnNode::instance->gameObject->localPosition.y, lifted + 2 * SpawnNode::instance->sizeNode, 0.5f)
        << "the field lifts two tile units";
    for (Image* star : offer->lstStar) EXPECT_FLOAT_EQ(star->alpha(), 0.f) << "closing hides the stars";

    // Play on for a while, then miss again.
    g->session.autoplay(true);
    // Autoplay earns points for three seconds, so the second offer has a score to subtract;
    // switching it off brings the next miss.
    g->Seconds(3);
    g->session.autoplay(false);
    ASSERT_TRUE(g->RunUntil([&] { return g->Active("SceneContinues"); }, 6)) << "the second miss reopens the offer";
    g->Frames(1);
    EXPECT_NEAR(offer->BarContinues->fillAmount, 1.f, 0.01f) << "the bar starts again from full";
    const int score = g->gm->iScore;
    EXPECT_GT(score, 0);
    // The score depends on how far autoplay came, so the label is worked out from it: 400 points
    // would give "+1100".
    EXPECT_EQ(offer->txtScoreLater->text(), std::string("+").append(std::to_string(1500 - score)).append(" <color=black><size=23>Points left!"));
    g->Seconds(1);
    // One second of five is gone, which leaves 0.8; the single frame run before it takes off only
    // about 0.003 and fits the tolerance.
    EXPECT_NEAR(offer->BarContinues->fillAmount, 0.8f, 0.01f);
    g->Sounds();
    g->Click("ButtonGem");
    EXPECT_EQ(OutcomeGame::Count(g->Sounds(), "sfx/NotCur"), 1) << "the one gem is spent";
}

TEST_F(ContinueOffer, AdButtonWithoutAnAdControllerChangesNothing) {
    Open();
    g->Click("ButtonAds");
    g->Seconds(0.5);
    EXPECT_TRUE(g->Active("SceneContinues"));
    // The click alone neither closes the offer nor starts the tiles; only the reward does that.
    EXPECT_FALSE(SpawnNode::instance->isRunNotes);
    // The ad controller's reward handler continues the game.
    offer->AdsDone_Reward();
    EXPECT_FALSE(g->Active("SceneContinues"));
    g->Seconds(0.2);
    // After continuing, the field accepts touches again, the opposite of what a reward that comes
    // too late must lead to.
    EXPECT_TRUE(PlayManager::isActiveTouch);
}

TEST_F(ContinueOffer, ClosingGoesToTheResultsOnTheNextFrameWithoutAnAdController) {
    Open();
    // The ad controller's place: asked for an interstitial, it has none ready.
    int asked = 0;
    // Returning false reports that no ad is shown, so the results have to open without waiting for
    // one.
    g->gm->hooks.Show_Inter = [&] {
        ++asked;
        // Checked inside the hook, at the moment of the call, because afterwards the order could
        // no longer be seen.
        EXPECT_FALSE(g->Active("SceneEndGame")) << "asked before the results";
        return false;
    };
    g->Click("ButtonClose");
    EXPECT_FALSE(g->Active("SceneContinues"));
    // The limit of 2.0 / 60 s is two frames, so any longer delay before the results fails.
    ASSERT_TRUE(g->RunUntil([&] { return g->Active("SceneEndGame"); }, 2.0 / 60));
    EXPECT_EQ(asked, 1) << "the first decline asks for an interstitial";
    EXPECT_EQ(g->gm->iCountAds, 2);
    EXPECT_EQ(SceneEndGame::instance->iGoldPlusWin, 0);
}

TEST_F(ContinueOffer, ARewardArrivingAfterTheOfferClosedDoesNotContinue) {
    Open();
    g->Click("ButtonClose");
    // Taken after the close and before the late reward, so any later change comes from the reward.
    const float y = SpawnNode::instance->gameObject->localPosition.y;
    offer->AdsDone_Reward();   // late: the player closed the offer before the reward was handed over
    ASSERT_TRUE(g->RunUntil([&] { return g->Active("SceneEndGame"); }, 2.0 / 60));
    // Longer than the 0.2 s after which a continued game has its field lifted, so a wrongly
    // started lift would be seen below.
    g->Seconds(0.3);
    EXPECT_TRUE(g->Active("SceneEndGame"));
    EXPECT_FALSE(g->Active("SceneContinues"));
    EXPECT_FLOAT_EQ(SpawnNode::instance->gameObject->localPosition.y, y) << "the field is not lifted";
    EXPECT_FALSE(PlayManager::isActiveTouch) << "no touch may start the field under the results";
}

}  // namespace
}  // namespace kf
