// The decorative components on the headless engine: each animation's values at chosen times, a fresh start after a
// deactivation in mid-animation, the popup's banner, the particle group's operations, and the two layout adapters on
// the screens they are made for.
#include <gtest/gtest.h>

#include <memory>

#include "platform/Particles.h"
#include "platform/Random.h"
#include "platform/Tween.h"
#include "platform/UI.h"
#include "shell/CloudController.h"
#include "shell/GlassButton.h"
#include "shell/LoadingIap.h"
#include "shell/ParticeControl.h"
#include "shell/PopupController.h"
#include "shell/ScaleButton.h"
#include "shell/SfxManager.h"
#include "shell/UiTablet.h"
#include "shell/UiTaiTho.h"
#include "support/TestEngine.h"

namespace kf {
namespace {

// Drives each decorative component on a test engine and compares its transform, alpha, scale or
// hook calls with values worked out for exact frames, at 60 frames a second. Make hands out an
// inactive object, so a test can add components and set their fields before SetActive(true) starts
// the animation. Time passes only when a test steps it, which is why values can be checked right
// after an activation. The popup and particle fixtures build their scenes on top of this one,
// while the layout tests make a separate engine for each screen, since size and safe area are
// given at its construction.
struct Decoration : ::testing::Test {
    test::TestEngine t;
    // A UI object under a canvas, inactive until the test has set it up.
    GameObject* Make(const char* name, Vector2 pos = {0, 0}) {
        // The canvas is made on the first call and shared by later ones, so a test that calls Make
        // repeatedly gets siblings under one root.
        if (!canvas) {
            canvas = t->CreateRoot("Canvas");
            canvas->AddComponent<Canvas>();
        }
        GameObject* o = canvas->AddChild(name, false);
        o->isUI = true;
        o->localPosition = pos;
        return o;
    }
    void Frames(int n) { t.Frames(n); }
    GameObject* canvas = nullptr;
};

TEST_F(Decoration, ACloudDriftsAndFadesPassAfterPassAfterItsDelay) {
    GameObject* o = Make("Cloud", {-120, 40});
    auto* img = o->AddComponent<Image>();
    auto* cloud = o->AddComponent<CloudController>();
    cloud->imgCloud = img;
    cloud->timeDelay = 0.5f;
    o->SetActive(true);
    struct At {
        int frame;   // since the activation
        float x, alpha;
    };
    // The delay (30 frames), then a 3 s pass: 200 units right, alpha up to 0.5 at its middle and back to 0.
    const At expected[] = {{15, -120, 0}, {30, -120, 0}, {75, -70, 0.25f}, {120, -20, 0.5f}, {165, 30, 0.25f},
                           {209, 78.89f, 0.0056f}, {255, -70, 0.25f}, {300, -20, 0.5f}};
    // The table counts frames from the activation, so each step advances by the difference. Frame
    // 75 is 45 frames into the 180-frame pass, a quarter: -120 + 200 / 4 = -70. The second pass
    // begins at frame 210 without another delay, so frame 255 gives -70 again.
    int frame = 0;
    for (const At& a : expected) {
        Frames(a.frame - frame);
        frame = a.frame;
        SCOPED_TRACE(a.frame);
        EXPECT_NEAR(o->localPosition.x, a.x, 0.05f);
        EXPECT_NEAR(img->alpha(), a.alpha, 0.002f);
    }
    // The starting x is remembered apart from the moving position; it must not follow the drift,
    // or later passes would start from the wrong place.
    EXPECT_FLOAT_EQ(cloud->xPosConfig, -120);
}

TEST_F(Decoration, ACloudHiddenMidDriftStartsAgainFromItsFirstPlaceAndDelay) {
    GameObject* o = Make("Cloud", {10, 0});
    auto* img = o->AddComponent<Image>();
    auto* cloud = o->AddComponent<CloudController>();
    cloud->imgCloud = img;
    cloud->timeDelay = 1.f;
    o->SetActive(true);
    // 60 frames of delay, then 90 of the 180 frames of a pass: half of 200 units, so 10 + 100 =
    // 110.
    Frames(60 + 90);
    ASSERT_NEAR(o->localPosition.x, 110, 0.05f);
    o->SetActive(false);
    EXPECT_FALSE(Tweens::IsTweening(o)) << "no tween runs on a hidden cloud";
    // Hiding only stops the cloud where it is. The return to its first place happens on the next
    // activation, not on the deactivation.
    Frames(30);
    EXPECT_NEAR(o->localPosition.x, 110, 0.05f);
    o->SetActive(true);
    EXPECT_NEAR(o->localPosition.x, 10, 0.05f);
    EXPECT_NEAR(img->alpha(), 0, 0.001f);
    Frames(60);
    EXPECT_NEAR(o->localPosition.x, 10, 0.05f) << "still in its delay";
    Frames(45);
    EXPECT_NEAR(o->localPosition.x, 60, 0.05f);
}

TEST_F(Decoration, AGlintWaitsOneToThreeSecondsThenSweepsToTheOtherSide) {
    for (uint64_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        // Seeded before the activation, because the delay has already been drawn when SetActive
        // returns.
        Random::Seed(seed);
        GameObject* o = Make("Glint", {-90, 0});
        auto* glint = o->AddComponent<GlassButton>();
        o->SetActive(true);
        EXPECT_GE(glint->timeDelay, 1.f);
        EXPECT_LE(glint->timeDelay, 3.f);
    }
    Random::Seed(9);
    GameObject* o = Make("Glint", {-90, 0});
    auto* glint = o->AddComponent<GlassButton>();
    o->SetActive(true);
    const double delay = glint->timeDelay;
    // Rounded down to whole frames, so wait - 1 frames surely end before the sweep begins; the
    // fraction left over is added back in the next step.
    const int wait = static_cast<int>(delay * 60);
    Frames(wait - 1);
    EXPECT_FLOAT_EQ(o->localPosition.x, -90) << "it waits in its place";
    // To the middle of the sweep and its end, within one frame of it (the sweep covers 8.6 units a frame).
    t.Seconds(delay - wait / 60.0 + 0.175);
    // The sweep crosses 180 units in 0.35 s, or 21 frames, so 0.175 s into it x is about 0. The
    // tolerance is one frame's travel, as the start of the sweep need not fall on a frame.
    EXPECT_NEAR(o->localPosition.x, 0, 8.6f);
    t.Seconds(0.175);
    EXPECT_NEAR(o->localPosition.x, 90, 8.6f);
    // 20 frames are a third of a second, less than the shortest delay of 1 s, so the next sweep
    // cannot have begun yet.
    Frames(20);
    EXPECT_FLOAT_EQ(o->localPosition.x, -90) << "the next pass waits at the start again";

    // Hidden mid-sweep: back at its place with the same delay when shown again.
    t.Seconds(delay - 20 / 60.0 + 0.1);
    // Makes sure the glint really is in mid-sweep; otherwise the return to -90 below would prove
    // nothing.
    ASSERT_GT(o->localPosition.x, -90);
    o->SetActive(false);
    o->SetActive(true);
    EXPECT_FLOAT_EQ(o->localPosition.x, -90);
    EXPECT_EQ(glint->timeDelay, delay);
    // The whole delay is served again after the reactivation, not just what was left of it.
    Frames(wait - 1);
    EXPECT_FLOAT_EQ(o->localPosition.x, -90);
}

TEST_F(Decoration, AButtonPulsesBetweenOneAndOneOhFive) {
    GameObject* o = Make("Button");
    o->AddComponent<ScaleButton>();
    o->SetActive(true);
    // Frames since the last check, and the scale then: up in 0.35 s (21 frames), down in as long, and again.
    const std::pair<int, float> expected[] = {{0, 1.f}, {21, 1.05f}, {21, 1.f}, {10, 1.0238f}, {11, 1.05f}, {21, 1.f}};
    // The pulse is linear: 10 of 21 frames up give 1 + 0.05 * 10 / 21 = 1.0238.
    for (auto [frames, scale] : expected) {
        Frames(frames);
        EXPECT_NEAR(o->localScale.x, scale, 0.0005f);
        EXPECT_FLOAT_EQ(o->localScale.x, o->localScale.y);
    }
    // Leaves the scale at about 1.024 when the button is hidden, so a restart that took the
    // current scale as its base would fail the checks below.
    Frames(10);
    o->SetActive(false);
    EXPECT_FALSE(Tweens::IsTweening(o));
    o->SetActive(true);
    EXPECT_FLOAT_EQ(o->localScale.x, 1.f) << "a pulse starts afresh from its own size";
    Frames(21);
    EXPECT_NEAR(o->localScale.x, 1.05f, 0.0005f);
}

TEST_F(Decoration, TheSpinnerTurnsNinetyDegreesASecondAcrossPasses) {
    GameObject* o = Make("Spinner");
    o->AddComponent<LoadingIap>();
    o->SetActive(true);
    // The frame counts are steps, the degrees running totals at 1.5 a frame: the last entry is
    // frame 300, -450. The angle is not wrapped at a full turn.
    for (auto [frames, degrees] : {std::pair{30, -45.f}, {30, -90.f}, {60, -180.f}, {30, -225.f}, {150, -450.f}}) {
        Frames(frames);
        EXPECT_NEAR(o->localRotation, degrees, 0.01f);
    }
    o->SetActive(false);
    EXPECT_FALSE(Tweens::IsTweening(o)) << "every tween of the spinner dies with its deactivation";
    Frames(30);
    EXPECT_NEAR(o->localRotation, -450.f, 0.01f);
    o->SetActive(true);
    EXPECT_NEAR(o->localRotation, 0.f, 0.01f);
    Frames(30);
    EXPECT_NEAR(o->localRotation, -45.f, 0.01f);
}

struct PopupScene : Decoration {
    int shown = 0, hidden = 0;
    GameObject* popup = nullptr;
    GameObject* panel = nullptr;
    CanvasGroup* group = nullptr;
    PopupController* controller = nullptr;
    void SetUp() override {
        // The first hook counts requests to show the banner, the second requests to hide it.
        PopupController::hooks = {[this] { ++shown; }, [this] { ++hidden; }};
        popup = Make("Popup");
        group = popup->AddComponent<CanvasGroup>();
        controller = popup->AddComponent<PopupController>();
        panel = popup->AddChild("Panel");
        panel->AddChild("Button_X");
    }
    // The hooks are static and capture this fixture, so they must be cleared before it is
    // destroyed.
    void TearDown() override { PopupController::hooks = {}; }
};

TEST_F(PopupScene, AnOpenedPopupGrowsInAndShowsTheBanner0_15sLater) {
    popup->SetActive(true);
    // The fixture never assigns these two fields; the controller has found its panel and canvas
    // group by the time SetActive returns.
    EXPECT_EQ(controller->Popup, panel);
    EXPECT_EQ(controller->canvasG, group);
    EXPECT_FLOAT_EQ(panel->localScale.x, 0.f);
    // 0.15 s is 9 frames, so after 4 of them both scale and alpha stand at 4/9.
    Frames(4);
    EXPECT_NEAR(panel->localScale.x, 4 / 9.f, 0.001f);
    EXPECT_NEAR(group->alpha, 4 / 9.f, 0.001f);
    Frames(4);
    EXPECT_EQ(shown, 0) << "not before the fade has ended";
    Frames(1);
    EXPECT_EQ(shown, 1);
    EXPECT_FLOAT_EQ(panel->localScale.x, 1.f);
    EXPECT_FLOAT_EQ(group->alpha, 1.f);
    Frames(60);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(hidden, 0);
}

TEST_F(PopupScene, TheCloseButtonClicksHidesThePopupAndItsBanner) {
    test::TestEngine* te = &t;
    GameObject* sfxObject = te->engine->CreateRoot("SfxManager", false);
    auto* sfx = sfxObject->AddComponent<SfxManager>();
    sfx->aSource = sfxObject->AddComponent<AudioSource>();
    sfx->Click = t->audio.Load(t->resources, "sfx/Click");
    sfxObject->SetActive(true);
    popup->SetActive(true);
    Frames(10);
    // Drops the sounds played so far, so that the next call returns only those of the close
    // button.
    t.audio.TakeNew();
    controller->Button_X_Click();
    EXPECT_FALSE(popup->activeSelf());
    // The click also deactivates the popup, and a deactivation alone hides the banner too (see the
    // next test); together they must still count as one.
    EXPECT_EQ(hidden, 1);
    const auto played = t.audio.TakeNew();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].clip, "sfx/Click");
}

TEST_F(PopupScene, APopupClosedWhileOpeningNeverShowsItsBannerAndOpensWholeNextTime) {
    popup->SetActive(true);
    Frames(5);
    popup->SetActive(false);
    EXPECT_EQ(hidden, 1);
    // Well past the ninth frame, when the banner would have come up had the interrupted opening
    // still been running.
    Frames(30);
    EXPECT_EQ(shown, 0);
    popup->SetActive(true);
    EXPECT_FLOAT_EQ(panel->localScale.x, 0.f) << "the next opening grows from nothing again";
    Frames(9);
    EXPECT_EQ(shown, 1);
}

struct ParticleGroup : Decoration {
    GameObject* root = nullptr;
    ParticleSystem* playing = nullptr;   // started by the test
    ParticleSystem* idle = nullptr;      // never started
    ParticeControl* control = nullptr;
    void SetUp() override {
        root = Make("Effects");
        // Goes through the addresses of the two members, so that each new system is stored in the
        // fixture and the address also picks its name.
        for (ParticleSystem** ps : {&playing, &idle}) {
            GameObject* o = root->AddChild(ps == &playing ? "A" : "B");
            o->isUI = true;
            *ps = o->AddComponent<ParticleSystem>();
            (*ps)->playOnAwake = false;
            (*ps)->rateOverTime = 60;
            (*ps)->startLifetime = 10.f;
            (*ps)->duration = 10.f;
            (*ps)->textureSheetAnimation.rows = {{}, {}, {}};
        }
        control = root->AddComponent<ParticeControl>();
        root->SetActive(true);
        playing->Play();
        // 30 frames at 60 particles a second make 30 particles. They live 10 s, so none runs out
        // during a test and the counts stay exact.
        Frames(30);
    }
};

TEST_F(ParticleGroup, TheGroupIsEverySystemBelowIt) {
    ASSERT_EQ(control->childrenParticleSytems.size(), 2u);
    EXPECT_EQ(playing->particleCount(), 30u);
    EXPECT_EQ(idle->particleCount(), 0u);
}

TEST_F(ParticleGroup, ColorEFCountsColoursFromOneOnEverySystem) {
    control->ColorEF(1);
    EXPECT_EQ(playing->textureSheetAnimation.rowIndex, 0);
    EXPECT_EQ(idle->textureSheetAnimation.rowIndex, 0) << "playing or not";
    control->ColorEF(3);
    EXPECT_EQ(playing->textureSheetAnimation.rowIndex, 2);
    EXPECT_EQ(idle->textureSheetAnimation.rowIndex, 2);
}

TEST_F(ParticleGroup, PlayStartsEverySystemCleanWithItsEmissionOn) {
    // Switched off first, to show that Play turns the emission back on as well as clearing the 30
    // particles already there.
    playing->emissionEnabled = false;
    control->Play();
    EXPECT_EQ(playing->particleCount(), 0u);
    EXPECT_TRUE(playing->isEmitting());
    EXPECT_TRUE(idle->isEmitting());
    Frames(10);
    EXPECT_EQ(playing->particleCount(), 10u);
    EXPECT_EQ(idle->particleCount(), 10u);
}

TEST_F(ParticleGroup, TheOtherOperationsTouchOnlyPlayingSystems) {
    control->Pause();
    EXPECT_TRUE(playing->isPaused());
    EXPECT_FALSE(idle->isPaused()) << "an idle system is not paused (a later Play would not start it afresh)";
    // From here both systems run, and the 10 frames give each 10 particles. The first Fade
    // therefore reaches both.
    control->Play();
    Frames(10);
    control->Fade();
    EXPECT_FALSE(playing->emissionEnabled);
    EXPECT_FALSE(idle->emissionEnabled);
    // Stop leaves the 10 particles in place. The emission is switched back on by hand so that a
    // second Fade reaching this system would show.
    idle->Stop();
    idle->emissionEnabled = true;
    control->Fade();
    EXPECT_TRUE(idle->emissionEnabled) << "a stopped system keeps its emission as it was";
    control->Clear();
    EXPECT_EQ(playing->particleCount(), 0u);
    EXPECT_EQ(idle->particleCount(), 10u) << "a stopped system's particles run out by themselves";
    control->Stop();
    EXPECT_FALSE(playing->isPlaying());
}

// An engine of its own, on a screen of the given size and safe area.
struct Screen {
    // The engine is given pointers to these three, so they are declared before it: members are
    // destroyed in reverse order, and the engine goes first.
    MemoryStore store;
    HeadlessAudio audio;
    AppServices app;
    std::unique_ptr<Engine> engine;
    Screen(Vector2 size, Rect safe) {
        EngineServices s;
        s.assets = KF_ASSETS_DIR;
        s.store = &store;
        s.audio = &audio;
        s.app = &app;
        s.screenSize = size;
        s.safeArea = safe;
        engine = std::make_unique<Engine>(s);
    }
};

TEST(UiTablet, ATabletShapedScreenMakesTheCanvasMatchItsHeight) {
    struct Case {
        Vector2 screen;
        float match;
    };
    // Width over height decides: 1080 x 1920 is 0.5625 and still matches the width, 1200 x 1920 is
    // 0.625 and matches the height.
    for (Case c : {Case{{1080, 1920}, 0.f}, Case{{1200, 1920}, 1.f}, Case{{1536, 2048}, 1.f}, Case{{1080, 2400}, 0.f}}) {
        SCOPED_TRACE(::testing::Message() << c.screen.x << " x " << c.screen.y);
        Screen screen(c.screen, {0, 0, c.screen.x, c.screen.y});
        GameObject* o = screen.engine->CreateRoot("Canvas", false);
        auto* canvas = o->AddComponent<Canvas>();
        canvas->matchWidthOrHeight = 0.f;   // the scene's own value: match the width
        o->AddComponent<UiTablet>();
        o->SetActive(true);
        EXPECT_FLOAT_EQ(canvas->matchWidthOrHeight, c.match);
        // Matching the height fixes it at 1280 units and lets the width follow, 1200 * 1280 / 1920
        // = 800 for the second screen; matching the width fixes that at 720.
        if (c.match == 1.f) EXPECT_NEAR(o->Size().y, 1280.f, 0.01f) << "refitted at once to the canvas height";
        else EXPECT_NEAR(o->Size().x, 720.f, 0.01f);
    }
}

TEST(UiTaiTho, AnObjectStandsFiftyUnitsLowerOnlyUnderACutOut) {
    struct Case {
        Rect safe;
        float y;
    };
    // The safe area may fall short of the 1920-pixel screen at either end: by 96 where y starts,
    // or by 60 at the far side. Both give 590 - 50 = 540.
    for (Case c : {Case{{0, 0, 1080, 1920}, 590.f}, Case{{0, 96, 1080, 1824}, 540.f}, Case{{0, 0, 1080, 1860}, 540.f}}) {
        SCOPED_TRACE(::testing::Message() << c.safe.y << " " << c.safe.h);
        Screen screen({1080, 1920}, c.safe);
        GameObject* o = screen.engine->CreateRoot("TopBar", false);
        o->localPosition = {12, 590};
        o->AddComponent<UiTaiTho>();
        o->SetActive(true);
        EXPECT_FLOAT_EQ(o->localPosition.y, c.y);
        EXPECT_FLOAT_EQ(o->localPosition.x, 12);
        // A second activation must not lower the object again, which would put it at 490.
        o->SetActive(false);
        o->SetActive(true);
        EXPECT_FLOAT_EQ(o->localPosition.y, c.y) << "it acts once";
    }
}

}  // namespace
}  // namespace kf
