// The background colour cycle on the headless engine: the frames a reset takes, the steps and the wrap after the
// last colour, the moon's places, the space-key shortcut and what a reset leaves on screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Input.h"
#include "platform/UI.h"
#include "shell/BGController.h"
#include "support/TestEngine.h"

namespace kf {
namespace {

// Drives a BGController through a reset and its colour steps, counting engine frames and reading
// back alphas, tints and the moon's position. Background builds the scene and holds the engine;
// its Reset calls LoadData and runs frames until isLoadDone, and its Step calls NextColor and runs
// the 30 frames a fade lasts. Tests that look at the middle of a fade, or overlap two, call
// NextColor themselves and count their own frames.
constexpr float kEps = 1e-3f;
constexpr int kStepFrames = 30;   // 0.5 s
constexpr float kMoonY0 = 300.f;

// The colour at index i belongs to step i. Five are enough to go one past the four moon places, as
// the last test does.
const std::vector<Color> kColors{Color::Hex(0x3050c0), Color::Hex(0xc03080), Color::Hex(0x20a060),
                                 Color::Hex(0xe0a020), Color::Hex(0x101010)};

void ExpectColor(Color got, Color want, const std::string& what) {
    EXPECT_NEAR(got.r, want.r, kEps) << what;
    EXPECT_NEAR(got.g, want.g, kEps) << what;
    EXPECT_NEAR(got.b, want.b, kEps) << what;
    EXPECT_NEAR(got.a, want.a, kEps) << what;
}

// A play-screen background with `backgrounds` images, `tints` tinted images and the first `colors` colours.
struct Background {
    // Declared first, hence destroyed last: `root` and `bg` are plain pointers to objects made in
    // this engine.
    test::TestEngine t;
    GameObject* root = nullptr;
    BGController* bg = nullptr;

    Background(int backgrounds, int tints, int colors, int moons = 4) {
        // Created inactive and switched on once the lists are filled, so the component doesn't
        // start on empty ones.
        root = t->CreateRoot("BGController", false);
        bg = root->AddComponent<BGController>();
        for (int i = 0; i < backgrounds; ++i) {
            auto* img = root->AddChild("BG" + std::to_string(i))->AddComponent<Image>();
            img->SetAlpha(0.6f);   // anything: the reset decides
            bg->lstBG.push_back(img);
        }
        bg->rectMoon = root->AddChild("Moon");
        // Must be set before the first reset, which derives the moon's row of heights from this y.
        bg->rectMoon->localPosition = {10, kMoonY0};
        for (int i = 0; i < moons; ++i) {
            auto* img = bg->rectMoon->AddChild("Moon" + std::to_string(i))->AddComponent<Image>();
            // All moons start visible, so a reset has to hide the others itself.
            img->SetAlpha(1);
            bg->lstMoon.push_back(img);
        }
        for (int i = 0; i < tints; ++i)
            bg->lstChangeColor.push_back(root->AddChild("Tint" + std::to_string(i))->AddComponent<Image>());
        bg->lstColor.assign(kColors.begin(), kColors.begin() + colors);
        root->SetActive(true);
        t.Frames(1);
    }
    // Resets and waits for it; returns the frames it took.
    int Reset() {
        bg->LoadData();
        int frames = 0;
        // The cap ends the loop if a reset never finishes; 100 is far above the frames any scene
        // here needs.
        while (!bg->isLoadDone && frames < 100) {
            t.Frames(1);
            ++frames;
        }
        return frames;
    }
    void Step() {
        bg->NextColor();
        t.Frames(kStepFrames);
    }
    [[nodiscard]] float BgAlpha(int i) const { return bg->lstBG[i]->alpha(); }
    [[nodiscard]] float MoonAlpha(int i) const { return bg->lstMoon[i]->alpha(); }
    [[nodiscard]] Vector2 MoonAt() const { return bg->rectMoon->localPosition; }
};

TEST(BGControllerTest, AResetTakesOneFramePerBackgroundAfterTheFirstAndOnePerTintedImage) {
    struct Case {
        int backgrounds, tints, colors, frames;
    };
    // Frames are backgrounds - 1 + tints: 2 + 2 = 4, 3 + 3 = 6, 0 + 0 = 0 and 3 + 0 = 3.
    for (Case c : {Case{3, 2, 3, 4}, Case{4, 3, 4, 6}, Case{1, 0, 1, 0}, Case{4, 0, 4, 3}}) {
        const std::string what = std::to_string(c.backgrounds) + " backgrounds, " + std::to_string(c.tints) + " tints";
        Background b(c.backgrounds, c.tints, c.colors);
        // Set beforehand, so the check after LoadData shows that the call itself clears it when
        // there is work, and leaves it true when there is none.
        b.bg->isLoadDone = true;
        b.bg->LoadData();
        EXPECT_EQ(b.bg->isLoadDone, c.frames == 0) << what;
        if (c.frames > 0) {
            // One frame short of the expected count must not be enough; this pins the number from
            // both sides.
            b.t.Frames(c.frames - 1);
            EXPECT_FALSE(b.bg->isLoadDone) << what;
            b.t.Frames(1);
        }
        EXPECT_TRUE(b.bg->isLoadDone) << what;
        EXPECT_EQ(b.bg->idColor, 0) << what;
        for (int i = 0; i < c.backgrounds; ++i) EXPECT_FLOAT_EQ(b.BgAlpha(i), i == 0 ? 1.f : 0.f) << what << " bg " << i;
        for (Image* img : b.bg->lstChangeColor) ExpectColor(img->color, kColors[0], what);
        EXPECT_FLOAT_EQ(b.MoonAt().x, -200) << what;
        EXPECT_FLOAT_EQ(b.MoonAt().y, kMoonY0) << what;
    }
}

TEST(BGControllerTest, EachStepFadesItsBackgroundOverTheOldOneTintsAndMovesTheMoon) {
    Background b(4, 2, 4);
    b.Reset();
    struct Step {
        int id;
        Vector2 moon;
    };
    // Four steps reach the wrap to 0 and the fifth goes on from there. With the start at 300, the
    // heights are 450, 380, 150, 300 and 450 again.
    const Step steps[] = {{1, {-50, kMoonY0 + 150}}, {2, {250, kMoonY0 + 80}}, {3, {50, kMoonY0 - 150}},
                          {0, {-200, kMoonY0}}, {1, {-50, kMoonY0 + 150}}};
    int prev = 0;
    for (const Step& s : steps) {
        const std::string what = "step to " + std::to_string(s.id);
        b.bg->NextColor();
        EXPECT_EQ(b.bg->idColor, s.id) << what;
        EXPECT_EQ(b.bg->idColor_old, prev) << what;
        // 15 of 30 frames, so a linear fade stands at 0.5.
        b.t.Frames(kStepFrames / 2);
        EXPECT_NEAR(b.BgAlpha(s.id), 0.5f, kEps) << what;
        // Going up, the new background covers the old, which can stay at full alpha until the end.
        // From 3 back to 0 both change together, each at 0.5 here.
        if (s.id == 0) {
            EXPECT_NEAR(b.BgAlpha(prev), 0.5f, kEps) << what << ": the wrap fades the last background out meanwhile";
        } else {
            EXPECT_FLOAT_EQ(b.BgAlpha(prev), 1.f) << what << ": the old background stays until it is covered";
        }
        EXPECT_NEAR(b.MoonAlpha(s.id), 0.5f, kEps) << what;
        EXPECT_NEAR(b.MoonAlpha(prev), 0.5f, kEps) << what;
        b.t.Frames(kStepFrames / 2);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(b.BgAlpha(i), i == s.id ? 1.f : 0.f, kEps) << what << " bg " << i;
            EXPECT_NEAR(b.MoonAlpha(i), i == s.id ? 1.f : 0.f, kEps) << what << " moon " << i;
        }
        for (Image* img : b.bg->lstChangeColor) ExpectColor(img->color, kColors[s.id], what);
        EXPECT_NEAR(b.MoonAt().x, s.moon.x, kEps) << what;
        EXPECT_NEAR(b.MoonAt().y, s.moon.y, kEps) << what;
        prev = s.id;
    }
}

TEST(BGControllerTest, TheMoonsRowOfHeightsIsTakenOnceFromWhereTheHolderFirstStands) {
    Background b(4, 1, 4);
    b.Reset();
    const std::vector<float> heights{kMoonY0, kMoonY0 + 150, kMoonY0 + 80, kMoonY0 - 150};
    EXPECT_EQ(b.bg->lstYMoon, heights);
    EXPECT_TRUE(b.bg->isLoadSingle);

    b.Step();
    // Were the row taken again, it would start at -999 and the moon would end up there instead of
    // at 300.
    b.bg->rectMoon->localPosition = {0, -999};   // a later layout moves the holder
    b.Reset();
    EXPECT_EQ(b.bg->lstYMoon, heights) << "later resets neither refill nor extend it";
    EXPECT_FLOAT_EQ(b.MoonAt().x, -200);
    EXPECT_FLOAT_EQ(b.MoonAt().y, kMoonY0);
}

TEST(BGControllerTest, TheSpaceKeyStepsOncePerPress) {
    Background b(4, 1, 4);
    b.Reset();
    b.t->input.KeyDown(Key::Space);
    b.t.Frames(1);
    EXPECT_EQ(b.bg->idColor, 1);
    // No key-up is sent in between. These 10 frames are also fewer than the 30 of a fade, so the
    // second press arrives while the first step is still running, and counts all the same.
    b.t.Frames(10);
    EXPECT_EQ(b.bg->idColor, 1) << "a press counts in its own frame only";
    b.t->input.KeyDown(Key::Space);
    b.t.Frames(1);
    EXPECT_EQ(b.bg->idColor, 2);
}

TEST(BGControllerTest, AResetShowsExactlyTheMoonOfStepZero) {
    struct Case {
        int stepsBefore;   // stars of the game before the reset
    };
    // Steps 1 and 2 leave another moon showing for the reset to hide; 4 steps have already wrapped
    // round to moon 0.
    for (Case c : {Case{0}, Case{1}, Case{2}, Case{4}}) {
        const std::string what = std::to_string(c.stepsBefore) + " steps before";
        Background b(4, 1, 4);
        b.Reset();
        for (int i = 0; i < c.stepsBefore; ++i) b.Step();
        b.Reset();
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(b.MoonAlpha(i), i == 0 ? 1.f : 0.f) << what << " moon " << i;
    }
}

TEST(BGControllerTest, AQuickSecondStepHidesTheBackgroundBeforeTheLatestChange) {
    Background b(4, 1, 4);
    b.Reset();
    b.bg->NextColor();
    b.t.Frames(10);
    // Now idColor is 2 and idColor_old 1. The first fade ends 20 frames later and hides background
    // 1, not 0; the second ends after 30 and hides 1 again, so 0 keeps its full alpha.
    b.bg->NextColor();   // the first fade ends while idColor_old already reads 1
    b.t.Frames(kStepFrames);
    EXPECT_EQ(b.bg->idColor, 2);
    EXPECT_FLOAT_EQ(b.BgAlpha(1), 0.f);
    EXPECT_FLOAT_EQ(b.BgAlpha(2), 1.f);
    EXPECT_FLOAT_EQ(b.BgAlpha(0), 1.f) << "under step 2, step 0 is never hidden by the first fade's end";
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(b.MoonAlpha(i), i == 2 ? 1.f : 0.f, kEps) << "moon " << i;
}

TEST(BGControllerTest, MoreColoursThanMoonPlacesAreReportedAndStillCycle) {
    // Stands before the scene, so that lines logged while it is built are caught as well.
    test::LogCapture log;
    Background b(5, 1, 5, 5);
    b.Reset();
    EXPECT_TRUE(log.Contains("BGController")) << "one line names the mismatch";
    // Five steps over five colours pass index 4, which has no moon place of its own, and come back
    // to 0.
    for (int i = 0; i < 5; ++i) b.Step();
    EXPECT_EQ(b.bg->idColor, 0);
    EXPECT_FLOAT_EQ(b.BgAlpha(0), 1.f);
    EXPECT_FLOAT_EQ(b.BgAlpha(4), 0.f);
}

}  // namespace
}  // namespace kf
