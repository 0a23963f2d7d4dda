// The results screen on the real game: storing the result, the reveal and its timing, the gold of the game, the
// double-gold offer, the best-score line, the favourite, leaving during the reveal, replay and home.
#include <gtest/gtest.h>

#include "outcome/OutcomeFixture.h"
#include "outcome/SceneEndGame.h"
#include "platform/Time.h"
#include "shell/SfxManager.h"

namespace kf {
namespace {

using test::OutcomeGame;

struct Results : ::testing::Test {
    std::unique_ptr<OutcomeGame> g;
    SceneEndGame* end = nullptr;
    void Build(const std::map<std::string, int>& store = {}) {
        g = std::make_unique<OutcomeGame>(store);
        end = SceneEndGame::instance;
        ASSERT_NE(end, nullptr);
    }
    // Ends the game the way the game controller does, with the given score, stars and rain gold.
    void Open(int score, int stars, int rainGold, bool original = true) {
        DataManager::instance->isModeOriginal = original;
        g->gm->iScore = score;
        g->gm->iStar = stars;
        g->gm->ShowEndGame_Scene(rainGold);
    }
    float MenuY() const { return end->MenuEG->AnchoredPosition().y; }
    float X2X() const { return end->X2Gold->AnchoredPosition().x; }
};

TEST_F(Results, RevealForEachCase) {
    struct Case {
        int score, stars, rain;
        int gold;
        bool offer;
        const char* offerText;
    };
    const Case cases[] = {
        {0, 0, 0, 0, false, ""},
        {99, 0, 0, 0, false, ""},                                       // 99 / 100 truncates to 0
        {1250, 3, 14, 56, true, "Get Free <color=red>112 <sprite=0>"},   // 12 + 30 + 14
        {800, 2, 0, 28, true, "Get Free <color=red>56 <sprite=0>"},      // a lost game: 8 + 20
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.score << " points, " << c.stars << " stars, " << c.rain << " rain gold");
        Build();
        g->Sounds();
        Open(c.score, c.stars, c.rain);
        // With no star the count-up of a 0-point game is at once; the gold always waits for it.
        if (c.stars > 0) {
            EXPECT_EQ(end->txtScore_EG->text(), "-");
        }
        EXPECT_EQ(end->txtGoldPlus->text(), "-");
        EXPECT_EQ(end->txtNameSong->text(), "Short Win");
        EXPECT_TRUE(g->Active("PanelActive"));
        EXPECT_TRUE(g->Active("CurrencyData"));
        EXPECT_FALSE(end->X2Gold->activeSelf());
        EXPECT_EQ(g->Store().GetInt("KEY_LEVEL_HIGHTSCORE0"), c.score) << "stored at once";
        EXPECT_EQ(g->Store().GetInt("KEY_LEVEL_STAR0"), c.stars);
        g->Seconds(4);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(end->lstStarOn[static_cast<size_t>(i)]->alpha(), i < c.stars ? 1.f : 0.f) << "star " << i;
            EXPECT_FLOAT_EQ(end->lstStarOn[static_cast<size_t>(i)]->gameObject->localScale.x, 1.f) << "star " << i;
        }
        EXPECT_EQ(end->txtScore_EG->text(), std::to_string(c.score));
        EXPECT_EQ(end->iGoldPlus, c.gold);
        EXPECT_EQ(end->txtGoldPlus->text(), "<sprite=0> +" + std::to_string(c.gold));
        EXPECT_EQ(end->X2Gold->activeSelf(), c.offer);
        if (c.offer) {
            EXPECT_EQ(end->txtGoldx2->text(), c.offerText);
            EXPECT_FLOAT_EQ(X2X(), 0.f) << "the offer slid in";
        }
        EXPECT_FLOAT_EQ(MenuY(), 0.f) << "the menu slid in";
        EXPECT_FALSE(g->Active("PanelActive"));
        EXPECT_FLOAT_EQ(end->gameObject->localPosition.x, 0.f) << "the shakes end where the panel rests";
        EXPECT_FLOAT_EQ(end->gameObject->localPosition.y, 0.f);
        const auto sounds = g->Sounds();
        EXPECT_EQ(OutcomeGame::Count(sounds, "sfx/EndGame"), 1);
        EXPECT_EQ(OutcomeGame::Count(sounds, "sfx/ScoreUp"), SfxManager::CountScoreTicks(c.score / 2000.f));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(OutcomeGame::Count(sounds, "sfx/StarEG" + std::to_string(i)), i < c.stars ? 1 : 0) << "star " << i;
        EXPECT_EQ(g->Store().GetInt("KEY_GOLD"), 0) << "the gold of a game is only paid by the offer";

        if (c.offer) {
            end->AdsDone_x2Gold();   // the ad controller's reward handler
            EXPECT_FALSE(end->X2Gold->activeSelf()) << "the offer can be taken once";
            g->Seconds(1.5);
            EXPECT_EQ(g->Store().GetInt("KEY_GOLD"), 2 * c.gold);
            EXPECT_EQ(g->Text("txtGold")->text(), std::to_string(2 * c.gold));
        }
        g.reset();
    }
}

TEST_F(Results, ThreeStarsAndAThousandPointsHaveTheMenuInPlaceAfterAbout2Point95Seconds) {
    Build();
    g->Sounds();
    Open(1000, 3, 0);
    const double opened = Time::time();
    double starsDone[3] = {0, 0, 0}, goldShown = 0, offerIn = 0, menuIn = 0;
    for (int f = 0; f < 240 && menuIn == 0; ++f) {
        g->Frames(1);
        const double t = Time::time() - opened;
        for (int i = 0; i < 3; ++i)
            if (starsDone[i] == 0 && end->lstStarOn[static_cast<size_t>(i)]->alpha() >= 1.f) starsDone[i] = t;
        if (goldShown == 0 && end->txtGoldPlus->text() != "-") goldShown = t;
        if (offerIn == 0 && end->X2Gold->activeSelf() && X2X() == 0.f) offerIn = t;
        if (MenuY() == 0.f) menuIn = t;
    }
    const double frame = 1.0 / 60;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(starsDone[i], 0.4 * i + 0.25, 1.5 * frame) << "star " << i;
    EXPECT_NEAR(goldShown, 1.2 + 0.5, 1.5 * frame) << "three stars, then a 0.5 s count-up";
    EXPECT_NEAR(offerIn, 1.7 + 0.5 + 0.25, 1.5 * frame);
    EXPECT_NEAR(menuIn, 2.95, 1.5 * frame);
    EXPECT_FALSE(g->Active("PanelActive"));
}

TEST_F(Results, BestScoreLineShowsTheBestBeforeThisGame) {
    Build({{"KEY_LEVEL_HIGHTSCORE0", 500}});
    Open(800, 2, 0);
    EXPECT_EQ(end->txtHightScore->text(), "Highest Score | 500");
    EXPECT_EQ(g->Store().GetInt("KEY_LEVEL_HIGHTSCORE0"), 800);
    g->Seconds(3);
    end->gameObject->SetActive(false);
    Open(300, 1, 0);
    EXPECT_EQ(end->txtHightScore->text(), "Highest Score | 800") << "the next opening shows the new best";
    EXPECT_EQ(g->Store().GetInt("KEY_LEVEL_HIGHTSCORE0"), 800) << "a lower score keeps the best";
    EXPECT_EQ(g->Store().GetInt("KEY_LEVEL_STAR0"), 2);
}

TEST_F(Results, FavouriteTwiceLeavesTheMarkAsItWas) {
    for (int stored : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "stored mark " << stored);
        Build({{"KEY_LEVEL_FAV0", stored}});
        Open(300, 1, 0);
        EXPECT_EQ(end->FavOn->activeSelf(), stored == 1);
        g->Seconds(3);
        g->Click("Fav");
        EXPECT_EQ(end->FavOn->activeSelf(), stored == 0);
        EXPECT_EQ(g->Store().GetInt("KEY_LEVEL_FAV0"), 1 - stored);
        g->Click("Fav");
        EXPECT_EQ(end->FavOn->activeSelf(), stored == 1);
        EXPECT_EQ(g->Store().GetInt("KEY_LEVEL_FAV0"), stored);
        g.reset();
    }
}

TEST_F(Results, ButtonsDoNothingUntilTheMenuHasSlidIn) {
    Build();
    Open(1000, 3, 0);
    // Where the replay button comes to rest once the menu has slid in.
    GameObject* replay = g->Find("Replay");
    const float designed = MenuY();
    end->MenuEG->SetAnchoredPosition({0, 0});
    const Vector2 place = g->E().camera.WorldToScreenPoint(replay->WorldPosition());
    end->MenuEG->SetAnchoredPosition({0, designed});
    g->Seconds(2.5);
    g->Tap(place);   // the menu is sliding in under the cover that the reveal keeps up
    EXPECT_TRUE(g->Active("SceneEndGame"));
    g->Seconds(1);
    g->Tap(place);
    g->Seconds(0.25);   // the replay's transition covers the screen before it closes the results
    EXPECT_FALSE(g->Active("SceneEndGame"));
}

// Scripts and fixtures wait for a button with PressReaches: the results' buttons start below the screen and slide
// in, and are not pressable until they are on it.
TEST_F(Results, ButtonsBelowTheScreenAreNotReadyToPress) {
    Build();
    Open(1000, 3, 0);
    GameObject* home = g->Find("Home");
    ASSERT_NE(home, nullptr);
    const Vector2 at = g->E().camera.WorldToScreenPoint(home->WorldPosition());
    ASSERT_GT(at.y, g->E().camera.screenSize.y) << "the menu starts below the screen";
    EXPECT_FALSE(PressReaches(g->E(), *home));
    EXPECT_TRUE(g->WaitUntilPressable("Home", 5));
    EXPECT_LT(g->E().camera.WorldToScreenPoint(home->WorldPosition()).y, g->E().camera.screenSize.y);
}

TEST_F(Results, LeavingDuringTheRevealStopsIt) {
    Build();
    g->Sounds();
    Open(1000, 3, 0);
    g->Seconds(0.5);   // the second star is on its way
    end->Home_Click();
    g->Seconds(0.25);   // the transition to the menu covers the screen, then closes the results
    EXPECT_FALSE(g->Active("SceneEndGame"));
    g->Seconds(4);
    const auto sounds = g->Sounds();
    EXPECT_EQ(OutcomeGame::Count(sounds, "sfx/StarEG0"), 1);
    EXPECT_EQ(OutcomeGame::Count(sounds, "sfx/StarEG2"), 0) << "the third star is never revealed";
    EXPECT_EQ(OutcomeGame::Count(sounds, "sfx/CurUp"), 0) << "the gold step never comes";
    EXPECT_EQ(end->txtGoldPlus->text(), "-");
    EXPECT_FALSE(end->X2Gold->activeSelf());
    EXPECT_NE(MenuY(), 0.f);
    EXPECT_EQ(g->Store().GetInt("KEY_LEVEL_HIGHTSCORE0"), 1000) << "the result was stored when the screen opened";
    EXPECT_EQ(g->Store().GetInt("KEY_GOLD"), 0);
}

// Replay goes straight back to the mode choice of the level; Home goes to the menu (with the gold counter still
// up), whose play button opens the mode choice of the same level again.
TEST_F(Results, ReplayAndHomeGoBackToTheModeChoiceOfTheSameLevel) {
    for (const char* button : {"Replay", "Home"}) {
        SCOPED_TRACE(button);
        Build();
        g->PlayOriginal();
        g->session.autoplay(true);
        g->Seconds(2);
        g->session.autoplay(false);
        ASSERT_TRUE(g->RunUntil([&] { return g->Active("SceneContinues"); }, 6));
        g->Click("ButtonClose");
        ASSERT_TRUE(g->RunUntil([&] { return g->Active("SceneEndGame"); }, 0.1));
        g->Seconds(3);
        g->Click(button);
        if (std::string(button) == "Home") {
            // The first return from the results opens the rate prompt over the menu.
            ASSERT_TRUE(g->WaitUntilPressable("ButtonLater", 1));
            g->Click("ButtonLater");
            ASSERT_TRUE(g->WaitUntilPressable("ButtonPlaying", 1));
            EXPECT_FALSE(g->Active("GamePlayManager"));
            EXPECT_TRUE(g->Active("CurrencyData")) << "the results leave the gold counter on for the menu";
            g->Click("ButtonPlaying");
        }
        ASSERT_TRUE(g->WaitUntilPressable("ButtonOriginal", 1));
        EXPECT_FALSE(g->Active("SceneEndGame"));
        EXPECT_FALSE(g->Active("CurrencyData"));
        EXPECT_FALSE(g->Active("Loader")) << "every transition ends with its overlay gone";
        EXPECT_EQ(g->gm->iScore, 0);
        EXPECT_EQ(g->Store().GetInt("KEY_GOLD"), 0) << "leaving pays no gold";
        // The level plays again from its first tile.
        g->PlayOriginal();
        g->session.autoplay(true);
        g->Seconds(2);
        EXPECT_GT(g->gm->iScore, 0);
        EXPECT_FALSE(g->Active("SceneContinues"));
        g.reset();
    }
}

TEST_F(Results, ChallengeModeShowsCrowns) {
    Build();
    Open(600, 2, 0, false);
    EXPECT_EQ(end->lstStar[0]->sprite.Name(), "stars/crownon");
    EXPECT_EQ(end->lstStar_Off[2]->sprite.Name(), "stars/crownoff");
    g->Seconds(3);
    EXPECT_FLOAT_EQ(end->lstStarOn[1]->alpha(), 1.f);
    EXPECT_FLOAT_EQ(end->lstStarOn[2]->alpha(), 0.f);
    EXPECT_EQ(g->Store().GetInt("KEY_LEVEL_STAR0"), 5) << "two crowns";
}

}  // namespace
}  // namespace kf
