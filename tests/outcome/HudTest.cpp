// The in-game HUD on the headless engine: the score label's digit sprites and pulses, the star line's pictures and
// star flight, and the two-halves banner sweep, frame by frame at 60 frames per second.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "catalogue/DataManager.h"
#include "outcome/FontNumber.h"
#include "outcome/NotiEffect.h"
#include "outcome/StarLineManager.h"
#include "platform/AnimationCurve.h"
#include "platform/Tween.h"
#include "platform/UI.h"
#include "support/TestEngine.h"

namespace kf {
namespace {

constexpr float kEps = 1e-3f;

// --- score label ---

struct ScoreLabelFixture : ::testing::Test {
    test::TestEngine t;
    GameObject* o = nullptr;
    Label* label = nullptr;
    FontNumber* font = nullptr;
    void SetUp() override {
        // The root starts inactive so that both components are in place before activation; Start
        // then runs in the first frame.
        o = t->CreateRoot("TxtScore", false);
        label = o->AddComponent<Label>();
        // The text must not be empty here, or the test that Start clears it would pass without
        // Start doing anything.
        label->SetText("designer text");
        font = o->AddComponent<FontNumber>();
        o->SetActive(true);
        t.Frames(1);   // Start finds the label and empties it
    }
    [[nodiscard]] float Scale() const { return o->localScale.x; }
};

TEST_F(ScoreLabelFixture, StartFindsTheLabelAndEmptiesIt) {
    EXPECT_EQ(font->MyText, label);
    EXPECT_EQ(label->text(), "");
}

TEST_F(ScoreLabelFixture, ScoresAndCombosAreShownOnlyAsDigitSprites) {
    struct Case {
        int value;
        bool combo;
        std::string text;
    };
    // A combo puts sprite 10 before its digits. The combo of 10 shows the difference: its own
    // digits stay two sprites, 1 and 0, after that leading one.
    const Case cases[] = {
        {0, false, "<sprite=0>"},
        {5, false, "<sprite=5>"},
        {305, false, "<sprite=3><sprite=0><sprite=5>"},
        {1200, false, "<sprite=1><sprite=2><sprite=0><sprite=0>"},
        {7, true, "<sprite=10><sprite=7>"},
        {10, true, "<sprite=10><sprite=1><sprite=0>"},
    };
    for (const Case& c : cases) {
        if (c.combo) font->ShakeCombo(c.value);
        else font->ShakeScore(c.value);
        EXPECT_EQ(label->text(), c.text) << c.value << (c.combo ? " combo" : " score");
        // Besides the string, the parsed runs are checked, so markup that the label would show as
        // plain text fails too.
        for (const RichRun& run : label->Runs())
            EXPECT_EQ(run.kind, RichRun::Kind::Sprite) << c.value << ": digits only as sprites";
    }
    font->Reset();
    EXPECT_EQ(label->text(), "");
}

TEST_F(ScoreLabelFixture, APulseGrowsToOnePointOneAndBackInTwoTenths) {
    // Starting away from 1 makes the immediate reset visible; from 1 the next check would prove
    // nothing.
    o->localScale = {0.7f, 0.7f};
    font->ShakeScore(5);
    EXPECT_NEAR(Scale(), 1.f, kEps) << "the scale is set to 1 at once";
    struct Check {
        int frame;   // frames since the call
        float scale;
    };
    // The marks count from the call, so each turn steps just the difference: after frame 3, the
    // mark 6 runs three more frames.
    int at = 0;
    // Growing by 0.1 over six frames gives 1.05 at frame 3 and 1.1 at frame 6. The shrink mirrors
    // this until frame 12, and frame 30 shows that nothing moves afterwards.
    for (Check c : {Check{3, 1.05f}, Check{6, 1.1f}, Check{9, 1.05f}, Check{12, 1.f}, Check{30, 1.f}}) {
        t.Frames(c.frame - at);
        at = c.frame;
        EXPECT_NEAR(Scale(), c.scale, kEps) << "frame " << c.frame;
    }
}

TEST_F(ScoreLabelFixture, TwoQuickPulsesShowTheSecondScoreAndEndAtScaleOne) {
    font->ShakeScore(5);
    t.Frames(3);   // 0.05 s: the first grow is half way
    ASSERT_NEAR(Scale(), 1.05f, kEps);
    font->ShakeScore(10);
    EXPECT_EQ(label->text(), "<sprite=1><sprite=0>");
    EXPECT_NEAR(Scale(), 1.f, kEps) << "the second pulse starts again from 1";
    t.Frames(1);
    // One frame into the new pulse the scale is about 1.017. The first grow, if it still wrote
    // last, would be in its fourth frame at about 1.067 and break the limit.
    EXPECT_LT(Scale(), 1.05f) << "the newest grow step sets the scale";
    t.Frames(60);
    EXPECT_NEAR(Scale(), 1.f, kEps);
    EXPECT_FALSE(Tweens::IsTweening(o)) << "nothing is left running";
}

TEST_F(ScoreLabelFixture, APulseDuringAShrinkStopsTheShrink) {
    font->ShakeScore(5);
    t.Frames(9);   // shrinking, at 1.05
    font->ShakeScore(10);
    t.Frames(3);   // the new grow is half way; a shrink left running would pull the scale back under it
    EXPECT_NEAR(Scale(), 1.05f, kEps);
    t.Frames(3);
    EXPECT_NEAR(Scale(), 1.1f, kEps);
    t.Frames(30);
    EXPECT_NEAR(Scale(), 1.f, kEps);
}

TEST_F(ScoreLabelFixture, ComboZeroClearsTheLabelWithoutAnimation) {
    font->ShakeScore(40);
    t.Frames(30);
    // This scale is neither 0 nor 1, the values the animations start from, so a reset by the call
    // would show.
    o->localScale = {0.5f, 0.5f};
    font->ShakeCombo(0);
    EXPECT_EQ(label->text(), "");
    t.Frames(10);
    EXPECT_NEAR(Scale(), 0.5f, kEps);
    EXPECT_FALSE(Tweens::IsTweening(o));
}

TEST_F(ScoreLabelFixture, AComboPopsInHoldsAndIsGoneAfterOneSecond) {
    font->ShakeCombo(7);
    EXPECT_NEAR(Scale(), 0.f, kEps) << "set to 0 at once";
    struct Check {
        int frame;
        float scale;
    };
    int at = 0;
    // In over 0.1 s, held until 0.9 s, out by 1.0 s.
    for (Check c : {Check{3, 0.5f}, Check{6, 1.f}, Check{30, 1.f}, Check{54, 1.f}, Check{57, 0.5f}, Check{60, 0.f},
                    Check{90, 0.f}}) {
        t.Frames(c.frame - at);
        at = c.frame;
        EXPECT_NEAR(Scale(), c.scale, kEps) << "frame " << c.frame;
    }
    EXPECT_EQ(label->text(), "<sprite=10><sprite=7>") << "the label keeps its text, shrunk to nothing";
}

TEST_F(ScoreLabelFixture, AScoreDuringAComboHoldStopsTheComboShrink) {
    font->ShakeCombo(3);
    // Frame 20 lies in the hold, which runs from frame 6 to frame 54. The 60 frames after the
    // score reach frame 80, past the combo's end at frame 60.
    t.Frames(20);
    font->ShakeScore(15);
    t.Frames(60);   // past the moment the combo would have shrunk to 0
    EXPECT_NEAR(Scale(), 1.f, kEps);
}

// --- star line ---

struct StarLineFixture : ::testing::Test {
    test::TestEngine t;
    // The sprites point at this sheet, so it is a member and lives as long as the images that use
    // them. Four frames give the four pictures different indices, which lets the tests tell them
    // apart.
    SpriteSheet sheet;
    Sprite starOn, starOff, crowOn, crowOff;
    GameObject* line = nullptr;
    StarLineManager* stars = nullptr;
    DataManager* data = nullptr;
    std::vector<Vector2> slotPlaces{{-100, 500}, {0, 520}, {100, 500}};

    void SetUp() override {
        sheet.name = "hud";
        sheet.frames.resize(4);
        starOn = {&sheet, 0};
        starOff = {&sheet, 1};
        crowOn = {&sheet, 2};
        crowOff = {&sheet, 3};
        // Never activated: the star line needs only the mode flag.
        data = t->CreateRoot("DataManager", false)->AddComponent<DataManager>();
        // Adding the component already sets the static instance, although the object stays
        // inactive.
        ASSERT_EQ(DataManager::instance, data);

        line = t->CreateRoot("StarLineManager", false);
        // With this offset and the half scale, world y is 100 + 0.5 * local y. A local place of
        // (0, -200) is therefore the world origin, and a slot at world (-100, 500) has the local
        // place (-200, 800). Mixing the two spaces shows up as a wrong position.
        line->localPosition = {0, 100};
        line->localScale = {0.5f, 0.5f};   // slots are read as world positions
        stars = line->AddComponent<StarLineManager>();
        for (int i = 0; i < 3; ++i) {
            GameObject* off = line->AddChild("StarOff" + std::to_string(i));
            GameObject* on = line->AddChild("StarOn" + std::to_string(i), false);
            // World positions are set after the images have their parent, since the parent's
            // offset and scale decide the local values.
            on->SetWorldPosition(slotPlaces[i]);
            off->SetWorldPosition(slotPlaces[i]);
            stars->lstStar_Off.push_back(off->AddComponent<Image>());
            stars->lstStar_On.push_back(on->AddComponent<Image>());
        }
        stars->StarMove = line->AddChild("StarMove")->AddComponent<Image>();
        stars->StarMove->SetAlpha(0);
        stars->sprStar_On = starOn;
        stars->sprStar_Off = starOff;
        stars->sprCrow_On = crowOn;
        stars->sprCrow_Offl = crowOff;
    }
    GameObject* Mover() { return stars->StarMove->gameObject; }
    bool SlotShown(int i) { return stars->lstStar_On[i]->gameObject->activeSelf(); }
};

TEST_F(StarLineFixture, SlotsAndTheFlyingImageShowTheModesPictures) {
    struct Case {
        bool original;
        Sprite* on;
        Sprite* off;
    };
    // The mode is set before each activation, because the pictures are chosen then. Returning to
    // the first mode shows that the choice is made anew and not kept from an earlier activation.
    for (Case c : {Case{true, &starOn, &starOff}, Case{false, &crowOn, &crowOff}, Case{true, &starOn, &starOff}}) {
        data->isModeOriginal = c.original;
        line->SetActive(true);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(stars->lstStar_On[i]->sprite, *c.on) << "slot " << i << " original=" << c.original;
            EXPECT_EQ(stars->lstStar_Off[i]->sprite, *c.off) << "slot " << i << " original=" << c.original;
        }
        EXPECT_EQ(stars->StarMove->sprite, *c.on) << "original=" << c.original;
        line->SetActive(false);
    }
}

TEST_F(StarLineFixture, AStarFliesForOnePointSevenFiveSecondsIntoItsSlot) {
    line->SetActive(true);
    stars->ShowStar();
    EXPECT_EQ(stars->iStar, 1);
    struct Check {
        int frame;
        Vector2 local;     // NaN x: not checked
        float scale;
        float alpha;
        bool slotShown;
    };
    // NaN marks a value that is not checked at that frame. It must be found with isnan, since NaN
    // compares unequal to itself.
    const float skip = std::numeric_limits<float>::quiet_NaN();
    // Over the first 30 frames the scale grows to 2 and the alpha to 1, so frame 1 gives 2/30 and
    // 1/30. The star then waits until frame 75 and flies for 30 frames. On frame 105 its alpha
    // drops to 0 just as the slot's own image appears; frame 104 shows that neither happens early.
    const Check checks[] = {
        {1, {0, -200}, 2.f / 30, 1.f / 30, false},
        {15, {0, -200}, 1.f, 0.5f, false},
        {30, {0, -200}, 2.f, 1.f, false},
        {75, {0, -200}, 2.f, 1.f, false},   // the pause ends at 1.25 s
        {104, {skip, 0}, skip, 1.f, false},
        {105, {skip, 0}, 1.f, 0.f, true},   // landed at 1.75 s
    };
    int at = 0;
    for (const Check& c : checks) {
        t.Frames(c.frame - at);
        at = c.frame;
        if (!std::isnan(c.local.x)) {
            EXPECT_NEAR(Mover()->localPosition.x, c.local.x, kEps) << "frame " << c.frame;
            EXPECT_NEAR(Mover()->localPosition.y, c.local.y, kEps) << "frame " << c.frame;
        }
        if (!std::isnan(c.scale)) {
            EXPECT_NEAR(Mover()->localScale.x, c.scale, kEps) << "frame " << c.frame;
        }
        EXPECT_NEAR(stars->StarMove->alpha(), c.alpha, kEps) << "frame " << c.frame;
        EXPECT_EQ(SlotShown(0), c.slotShown) << "frame " << c.frame;
    }
    EXPECT_NEAR(Mover()->WorldPosition().x, slotPlaces[0].x, 0.01f);
    EXPECT_NEAR(Mover()->WorldPosition().y, slotPlaces[0].y, 0.01f);
    EXPECT_FALSE(SlotShown(1));
    EXPECT_FALSE(SlotShown(2));
}

TEST_F(StarLineFixture, TheStarTurnsOnceInTheFirstHalfSecond) {
    line->SetActive(true);
    // A leftover angle, as from an earlier turn, must be cleared by the call and not added to the
    // new one.
    Mover()->localRotation = 45;
    stars->ShowStar();
    EXPECT_NEAR(Mover()->localRotation, 0.f, kEps) << "set to 0 at once";
    t.Frames(15);
    // Fifteen of the 30 turning frames are half a turn.
    EXPECT_NEAR(Mover()->localRotation, 180.f, 0.01f);
    t.Frames(15);
    EXPECT_NEAR(Mover()->localRotation, 360.f, 0.01f);
    t.Frames(60);
    // The angle rests at 360 and is not folded back to 0, so the comparison needs the full value.
    EXPECT_NEAR(Mover()->localRotation, 360.f, 0.01f);
}

TEST_F(StarLineFixture, EachStarLandsInTheNextSlotWhereTheSlotWasAtTheCall) {
    line->SetActive(true);
    for (int i = 0; i < 3; ++i) {
        stars->ShowStar();
        // The slot moving during the flight does not change where the star lands.
        stars->lstStar_On[i]->gameObject->localPosition.x += 40;
        t.Frames(105);
        EXPECT_EQ(stars->iStar, i + 1);
        // The slot was shifted by 40 local units, which is 20 in the world at half scale. Landing
        // at the old place shows that the target is read once, when ShowStar is called.
        EXPECT_NEAR(Mover()->WorldPosition().x, slotPlaces[i].x, 0.01f) << "star " << i;
        // Slots up to the current star are shown and later ones are not: after star 1, slots 0 and
        // 1 are on and slot 2 is off.
        for (int s = 0; s < 3; ++s) EXPECT_EQ(SlotShown(s), s <= i) << "star " << i << " slot " << s;
    }
}

TEST_F(StarLineFixture, DeactivationHidesEarnedStarsAndStartsTheNextGameEmpty) {
    line->SetActive(true);
    stars->ShowStar();
    t.Frames(105);
    stars->ShowStar();
    t.Frames(60);   // the second star is still in the air
    ASSERT_TRUE(SlotShown(0));
    line->SetActive(false);
    EXPECT_EQ(stars->iStar, 0);
    for (int s = 0; s < 3; ++s) EXPECT_FALSE(SlotShown(s)) << s;

    line->SetActive(true);
    // The interrupted star had 45 frames left, so 120 frames go well past the moment it would have
    // landed.
    t.Frames(120);   // a star in the air when the line closed never lands
    for (int s = 0; s < 3; ++s) EXPECT_FALSE(SlotShown(s)) << s;
    stars->ShowStar();
    t.Frames(105);
    EXPECT_TRUE(SlotShown(0)) << "the first star of the next game goes to the first slot";
    EXPECT_FALSE(SlotShown(1));
}

// --- banner ---

struct BannerFixture : ::testing::Test {
    test::TestEngine t;
    GameObject* banner = nullptr;
    NotiEffect* noti = nullptr;
    TweenCurve* curve = nullptr;
    void SetUp() override {
        banner = t->CreateRoot("EndlessTime", false);
        curve = banner->AddComponent<TweenCurve>();
        // The curve keeps the ends at 0 and 1 but bends between them, so the sweep's middle can be
        // told from linear motion.
        curve->curve = AnimationCurve::EaseInOut(0, 0, 1, 1);
        noti = banner->AddComponent<NotiEffect>();
        GameObject* left = banner->AddChild("NotiLeft");
        GameObject* right = banner->AddChild("NotiRight");
        // The halves mirror each other in x and have different heights, so a swap or an unwanted
        // change of y can be seen.
        left->localPosition = {-600, 40};
        right->localPosition = {600, -40};
        noti->NotiLeft = left->AddComponent<Image>();
        noti->NotiRight = right->AddComponent<Image>();
        noti->NotiLeft->SetAlpha(0);
        noti->NotiRight->SetAlpha(0);
        noti->easeCustom = curve;
    }
    [[nodiscard]] float LeftX() const { return noti->NotiLeft->gameObject->localPosition.x; }
    [[nodiscard]] float RightX() const { return noti->NotiRight->gameObject->localPosition.x; }

    // The whole show after a Play() made now.
    void ExpectFullShow(const std::string& what) {
        EXPECT_TRUE(banner->activeSelf()) << what;
        // Both halves must stand at their start before a frame has run, even when an earlier show
        // left them elsewhere.
        EXPECT_NEAR(LeftX(), -600, kEps) << what;
        EXPECT_NEAR(RightX(), 600, kEps) << what;
        struct Check {
            int frame;
            float progress;   // of the sweep, before easing
            float alpha;
            bool active;
        };
        // The sweep takes 90 frames, so frame 18 is progress 18/90 = 0.2. The fade runs from frame
        // 75 to frame 105 and overlaps the sweep's end: alpha is 0.5 at frame 90 and 1/30 at frame
        // 104. The banner is switched off on frame 105, when alpha reaches 0.
        int at = 0;
        for (Check c : {Check{15, 0.25f / 1.5f, 1.f, true}, Check{18, 0.2f, 1.f, true}, Check{75, 1.25f / 1.5f, 1.f, true},
                        Check{90, 1.f, 0.5f, true}, Check{104, 1.f, 1.f / 30, true}, Check{105, 1.f, 0.f, false}}) {
            t.Frames(c.frame - at);
            at = c.frame;
            // The expected place comes from the same curve the banner uses, so this checks timing
            // and range rather than the curve's own formula. At the end the left half stands at
            // -600 + 1200 = 600.
            const float eased = curve->curve.Evaluate(c.progress);
            EXPECT_NEAR(LeftX(), -600 + 1200 * eased, 0.01f) << what << " frame " << c.frame;
            EXPECT_NEAR(RightX(), 600 - 1200 * eased, 0.01f) << what << " frame " << c.frame;
            EXPECT_NEAR(noti->NotiLeft->alpha(), c.alpha, kEps) << what << " frame " << c.frame;
            EXPECT_NEAR(noti->NotiRight->alpha(), c.alpha, kEps) << what << " frame " << c.frame;
            EXPECT_EQ(banner->activeSelf(), c.active) << what << " frame " << c.frame;
        }
        EXPECT_NEAR(noti->NotiLeft->gameObject->localPosition.y, 40, kEps) << "only x moves";
    }
};

TEST_F(BannerFixture, PlayOnAnInactiveBannerSweepsBothHalvesToTheMirrorAndHides) {
    noti->Play();
    // The designed positions are kept apart from the moving ones, because a finished sweep leaves
    // the halves on opposite sides.
    EXPECT_FLOAT_EQ(noti->xPosLeftOld, -600);
    EXPECT_FLOAT_EQ(noti->xPosRightOld, 600);
    ExpectFullShow("first play");
    ASSERT_NE(curve->curve.Evaluate(0.2f), 0.2f) << "the check at 0.3 s must tell the curve from a straight line";
}

TEST_F(BannerFixture, ASecondPlayStartsAgainFromTheDesignedPositions) {
    noti->Play();
    // A show lasts 105 frames, so after 120 the banner is hidden and the left half rests at 600.
    // The second show must bring it back to -600 first.
    t.Frames(120);
    ASSERT_FALSE(banner->activeSelf());
    noti->Play();
    ExpectFullShow("second play");
}

TEST_F(BannerFixture, PlayWhileShowingRestartsTheShowInFull) {
    noti->Play();
    t.Frames(60);
    noti->Play();   // the first sweep would hide the banner 45 frames from now
    // The marks at frames 75, 90 and 104 come after the moment when the first show would have
    // ended, so an old hide still pending would fail them.
    ExpectFullShow("replayed at 1 s");
}

}  // namespace
}  // namespace kf
