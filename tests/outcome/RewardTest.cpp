// The gold counter and the reward overlay: the check before spending, the counted label, the coin animation that
// pays only at its end, leaving mid-flight, and an overlay without coins.
#include <gtest/gtest.h>

#include "outcome/CurencyManager.h"
#include "outcome/OutcomeFixture.h"
#include "outcome/RewardController.h"

namespace kf {
namespace {

using test::OutcomeGame;

// Runs the gold counter and the coin overlay inside a whole game that starts with 40 gold. Each
// test goes through the controllers, steps game time, then compares the stored amount with the
// label: storage jumps in one step, while the label takes 0.5 s to catch up. The raw pointers
// belong to the game held by `g` and are good only as long as it lives.
struct Reward : ::testing::Test {
    void SetUp() override {
        g = std::make_unique<OutcomeGame>(std::map<std::string, int>{{"KEY_GOLD", 40}});
        currency = CurencyManager::instance;
        reward = RewardController::instance;
        label = g->Text("txtGold");
        ASSERT_TRUE(currency && reward && label);
    }
    int Gold() { return g->Store().GetInt("KEY_GOLD"); }
    std::unique_ptr<OutcomeGame> g;
    CurencyManager* currency = nullptr;
    RewardController* reward = nullptr;
    Label* label = nullptr;
};

TEST_F(Reward, CheckAndSpendCountTheLabelDownAndStoreAtOnce) {
    // Written straight to the store, so the count below has to start from the stored 150 and not
    // from the 40 the game opened with.
    g->Store().SetInt("KEY_GOLD", 150);
    EXPECT_TRUE(currency->isCheckCurrency(150));
    EXPECT_FALSE(currency->isCheckCurrency(151));
    currency->DoCountCurrency(-150);
    EXPECT_EQ(Gold(), 0) << "stored at once";
    EXPECT_EQ(label->text(), "150") << "the label starts from the old amount";
    // Half of the 0.5 s count, so half of the way from 150 to 0.
    g->Seconds(0.25);
    EXPECT_EQ(label->text(), "75");
    g->Seconds(0.25);
    EXPECT_EQ(label->text(), "0");
}

TEST_F(Reward, EarningsOnABalanceNearTheTopStopAtTheTop) {
    // Only 47 below INT32_MAX, so of the 100 earned just 47 can be added.
    g->Store().SetInt("KEY_GOLD", 2147483600);
    currency->DoCountCurrency(100);
    EXPECT_EQ(Gold(), INT32_MAX) << "never wrapped to a negative balance";
    EXPECT_EQ(label->text(), "2147483600");
    g->Seconds(0.5);
    EXPECT_EQ(label->text(), "2147483647") << "the label counts to the stored amount";
}

TEST_F(Reward, FreeGoldPaysOneHundredOnTopOfFortyAfterTheCoinsHaveFlown) {
    g->Sounds();
    currency->AdsDone_RewardGold();
    EXPECT_TRUE(reward->gameObject->activeSelf());
    EXPECT_FLOAT_EQ(reward->imgBG->color.a, 0.5f);
    int paidFrame = -1;
    // Steps single frames to catch the one that pays; 90 frames (1.5 s) bound the wait, and a
    // payment that never comes leaves -1, which fails the timing check.
    for (int f = 1; f <= 90 && paidFrame < 0; ++f) {
        g->Frames(1);
        if (Gold() != 40) paidFrame = f;
    }
    EXPECT_EQ(Gold(), 140);
    // 0.95 s is frame 57, and the tolerance accepts frames 56 to 58.
    EXPECT_NEAR(paidFrame / 60.0, 0.95, 1.5 / 60) << "10 coins: 0.2 + 0.25 + 0.25 + 0.25 s";
    EXPECT_EQ(label->text(), "40");
    g->Seconds(0.25);
    // The label starts counting only at the payment: halfway from 40 to 140 is 90.
    EXPECT_EQ(label->text(), "90");
    EXPECT_FALSE(reward->gameObject->activeSelf()) << "the overlay closes 0.25 s after the payment";
    EXPECT_FLOAT_EQ(reward->imgBG->color.a, 0.5f) << "ready for the next reward";
    g->Seconds(0.25);
    EXPECT_EQ(label->text(), "140");
    const auto sounds = g->Sounds();
    EXPECT_EQ(OutcomeGame::Count(sounds, "sfx/CurShow"), 1);
    EXPECT_EQ(OutcomeGame::Count(sounds, "sfx/CurUp"), 10) << "one per coin that lands";
    for (Label* coin : reward->lstCurrency) {
        EXPECT_EQ(coin->text(), "<sprite=0>");
        EXPECT_FLOAT_EQ(coin->gameObject->localScale.x, 0.f) << "each landed coin vanishes at the centre";
        EXPECT_FLOAT_EQ(coin->gameObject->localPosition.x, 0.f);
    }
}

TEST_F(Reward, CoinsSpringOutWithinHalfTheRadiusThenFlyToTheCounter) {
    reward->ShowReward(0, 10);
    g->Seconds(0.45);   // every coin has sprung out, none has started back
    for (Label* coin : reward->lstCurrency) {
        const Vector2 p = coin->gameObject->localPosition;
        EXPECT_LE(std::hypot(p.x, p.y), reward->radius * 0.5f * 1.1f + 0.5f) << "the spring may overshoot a little";
        EXPECT_FLOAT_EQ(coin->alpha(), 1.f);
    }
    // Now at 0.72 s; the extra 0.02 s is just over one frame, so the flight that ends at 0.70 s
    // has surely finished.
    g->Seconds(0.25 + 0.02);   // the first coin's flight is over
    Label* first = reward->lstCurrency.front();
    EXPECT_FLOAT_EQ(first->gameObject->localScale.x, 0.f);
    Label* last = reward->lstCurrency.back();
    const float toTarget = (last->gameObject->WorldPosition() - reward->TargetGold->WorldPosition()).Length();
    EXPECT_GT(toTarget, 1.f) << "the last coin is still flying";
}

TEST_F(Reward, LeavingMidFlightPaysNothing) {
    const std::string before = label->text();
    reward->ShowReward(0, 100);
    // After the coins have started back at 0.45 s, but before the payment due at 0.95 s.
    g->Seconds(0.6);
    reward->gameObject->SetActive(false);
    g->Seconds(2);
    EXPECT_EQ(Gold(), 40);
    EXPECT_EQ(label->text(), before) << "nothing counted";
    EXPECT_FALSE(reward->gameObject->activeSelf());
    // The overlay works again afterwards.
    reward->ShowReward(0, 100);
    // Past the 0.95 s payment. Exactly 140 also shows that the abandoned 100 is not paid late.
    g->Seconds(1.3);
    EXPECT_EQ(Gold(), 140);
}

TEST_F(Reward, AnEmptyCoinListWaitsTwiceAQuarterSecondAndPays) {
    reward->lstCurrency.clear();
    reward->ShowReward(0, 25);
    // With no coins to wait for, the payment falls at 0.5 s; the checks at 0.48 s and 0.52 s
    // bracket it.
    g->Seconds(0.48);
    EXPECT_EQ(Gold(), 40);
    g->Seconds(0.04);
    EXPECT_EQ(Gold(), 65);
}

// The second reward may start while the first is still flying, or while the first's payment has been made and the
// overlay is fading out; either way both are paid and the overlay closes only after the last one.
TEST_F(Reward, TwoRewardsCloseTogetherEachPayTheirOwn) {
    // The first reward pays at 0.95 s and would close the overlay at 1.2 s, so 0.1 and 0.5 land in
    // its flight and 1.0 in its fade.
    for (double apart : {0.1, 0.5, 1.0}) {
        SCOPED_TRACE(apart);
        // The old game must go first: the assignment in SetUp would otherwise build the new one
        // while the old is still alive.
        g.reset();
        SetUp();
        reward->ShowReward(0, 100);
        g->Seconds(apart);
        reward->ShowReward(0, 7);
        EXPECT_FLOAT_EQ(reward->imgBG->color.a, 0.5f) << "the second reward opens at the background's colour";
        // Just short of the second payment at 0.95 s. For the gaps of 0.5 and 1.0 the first
        // reward's own closing time has already passed, so its close must not have taken effect.
        g->Seconds(0.9);
        EXPECT_TRUE(reward->gameObject->activeSelf()) << "the second reward has not paid yet";
        g->Seconds(0.1);
        EXPECT_EQ(Gold(), 147);
        // 1.3 s after the second reward began, past its payment at 0.95 s and the 0.25 s fade.
        g->Seconds(0.3);
        EXPECT_FALSE(reward->gameObject->activeSelf()) << "the last payment closes the overlay";
        EXPECT_FLOAT_EQ(reward->imgBG->color.a, 0.5f);
        g->Seconds(0.5);
        EXPECT_EQ(label->text(), "147");
    }
}

}  // namespace
}  // namespace kf
