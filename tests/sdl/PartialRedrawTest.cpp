// A frame drawn in part (only where its quads differ from the last frame's) over what the window kept is, pixel for
// pixel, the frame drawn whole: pictures that move, turn, fade, appear and go, a label whose text changes; and a
// frame where nothing changed draws nothing. Ornaments alone are shown at their own rate, never stopped.
#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <memory>

#include "platform/Tween.h"
#include "platform/UI.h"
#include "platform/sdl/SdlWindow.h"
#include "support/SdlTestWindow.h"
#include "support/TestEngine.h"

namespace kf {
namespace {

struct SdlPartialRedraw : ::testing::Test {
    std::unique_ptr<SdlWindow> window;
    std::unique_ptr<test::TestEngine> t;
    GameObject *box = nullptr, *spinner = nullptr, *badge = nullptr, *fader = nullptr;
    Label* label = nullptr;

    void SetUp() override {
        ASSERT_TRUE(test::StartOffscreenVideo()) << SDL_GetError();
        window = test::HiddenSoftwareWindow(500, 800);   // bars at the sides
        ASSERT_TRUE(window->Ok()) << window->Error();
        t = std::make_unique<test::TestEngine>();
        const Vector2 s = window->ViewportSize();
        (*t)->SetScreen(s, {0, 0, s.x, s.y});
        GameObject* canvas = (*t)->CreateRoot("Canvas");
        canvas->AddComponent<Canvas>()->matchWidthOrHeight = 1;
        auto add = [&](const char* name, Vector2 size, Vector2 at, uint32_t hex) {
            GameObject* o = canvas->AddChild(name);
            o->SetSize(size);
            o->SetAnchoredPosition(at);
            o->AddComponent<Image>()->color = Color::Hex(hex);
            return o;
        };
        add("Sky", {720, 1280}, {0, 0}, 0x203060);
        box = add("Box", {120, 120}, {-200, 300}, 0xff8000);
        spinner = add("Spinner", {90, 90}, {200, 300}, 0x40ff40);
        badge = add("Badge", {160, 60}, {0, -100}, 0xffffff);
        fader = add("Fader", {300, 200}, {0, -400}, 0xff00ff);
        GameObject* text = canvas->AddChild("Gold");
        text->SetSize({400, 80});
        text->SetAnchoredPosition({0, 500});
        label = text->AddComponent<Label>();
        label->fontSize = 40;
        label->SetText("gold 100");
        t->Frames(1);
    }
    void TearDown() override {
        t.reset();
        window.reset();
        SDL_Quit();
    }
};

TEST_F(SdlPartialRedraw, AFrameDrawnInPartIsTheFrameDrawnWhole) {
    struct Case {
        const char* what;
        std::function<void()> change;
        bool inPart;   // drawn again only in part
    };
    const Case cases[] = {
        {"nothing changes", [] {}, true},
        {"a picture moves a little", [&] { box->SetAnchoredPosition(box->AnchoredPosition() + Vector2{3, -2}); }, true},
        {"a picture jumps across the screen", [&] { box->SetAnchoredPosition({250, -550}); }, true},
        {"a picture turns", [&] { spinner->localRotation += 17; }, true},
        {"a picture fades", [&] { fader->GetComponent<Image>()->color = Color::Hex(0xff00ff).WithAlpha(0.4f); }, true},
        {"a picture goes", [&] { badge->SetActive(false); }, true},
        {"a picture comes back", [&] { badge->SetActive(true); }, true},
        {"two move at once, far apart", [&] {
             box->SetAnchoredPosition(box->AnchoredPosition() + Vector2{-5, 0});
             fader->SetAnchoredPosition(fader->AnchoredPosition() + Vector2{0, 4});
         }, true},
        {"a label's text changes", [&] { label->SetText("gold 105"); }, false},
    };
    // The first frame is drawn whole.
    window->Render(**t);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        t->Frames(1);
        window->Scene().SetPartialRedraw(true);
        window->Render(**t);
        const double redrawn = window->Scene().LastRedrawn();
        bool ok = false;
        const auto inPart = test::ReadPixels(*window, ok);
        ASSERT_TRUE(ok);
        window->Scene().SetPartialRedraw(false);
        window->Render(**t);
        const auto whole = test::ReadPixels(*window, ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(test::DifferingPixels(inPart, whole), 0u);
        if (c.inPart) EXPECT_LT(redrawn, 0.5);
        else EXPECT_EQ(redrawn, 1);
        EXPECT_EQ(window->Scene().LastRectangles(), nullptr) << "the whole frame, drawn last, is shown whole";
    }
    // Nothing changed since the last frame: nothing drawn.
    window->Scene().SetPartialRedraw(true);
    window->Render(**t);
    EXPECT_EQ(window->Scene().LastRedrawn(), 0);
    ASSERT_NE(window->Scene().LastRectangles(), nullptr);
    EXPECT_TRUE(window->Scene().LastRectangles()->empty()) << "nothing to send to the window system";
}

// An ornament drifting on every 1/60 s step, in a window that shows ornaments 30 times a second: alone, every
// other frame draws nothing and the ones between show it where it then is (the frame drawn whole at that moment, in
// a second window), up to its last place when its drift ends; with anything else changing, after input, or with
// frames a 1/30 s apart, every frame shows it.
TEST_F(SdlPartialRedraw, OrnamentsAloneAreShownAtTheirRate) {
    auto reference = test::HiddenSoftwareWindow(500, 800);
    ASSERT_TRUE(reference->Ok()) << reference->Error();
    reference->Scene().SetPartialRedraw(false);
    GameObject* cloud = box;
    cloud->ornament = true;
    struct Case {
        const char* what;
        int stepsAFrame;
        bool fade;      // another picture fades at the same time
        bool input;     // input came before each frame
        bool alternate; // every other frame is held
    };
    const Case cases[] = {
        {"the ornament alone, frames 1/60 s apart", 1, false, false, true},
        {"another picture changing too", 1, true, false, false},
        {"input before each frame", 1, false, true, false},
        {"frames 1/30 s apart", 2, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Vector2 start{-200, 300};
        cloud->SetAnchoredPosition(start);
        const float to = cloud->localPosition.x + 150;
        Tweens::MoveX(cloud, to, 1.f).SetEase(Ease::Linear);
        window->Scene().SetPartialRedraw(true);
        window->Scene().SetOrnamentRate(30);
        window->Scene().ShowAllNext();
        window->Render(**t);
        int held = 0, shown = 0;
        bool heldBefore = false;
        // A little past the drift's second.
        for (int step = 0; step < 66; step += c.stepsAFrame) {
            t->Frames(c.stepsAFrame);
            if (c.fade) fader->GetComponent<Image>()->color = Color::Hex(0xff00ff).WithAlpha(0.3f + 0.01f * static_cast<float>(step % 50));
            if (c.input) window->Scene().ShowAllNext();
            window->Render(**t);
            bool ok = false;
            const auto seen = test::ReadPixels(*window, ok);
            ASSERT_TRUE(ok);
            if (window->Scene().LastHeld()) {
                ++held;
                EXPECT_FALSE(heldBefore) << "two frames in a row held, at step " << step;
                EXPECT_EQ(window->Scene().LastRedrawn(), 0);
                ASSERT_NE(window->Scene().LastRectangles(), nullptr);
                EXPECT_TRUE(window->Scene().LastRectangles()->empty()) << "nothing sent to the window system";
            } else {
                ++shown;
                reference->Render(**t);
                const auto whole = test::ReadPixels(*reference, ok);
                ASSERT_TRUE(ok);
                EXPECT_EQ(test::DifferingPixels(seen, whole), 0u) << "at step " << step;
            }
            heldBefore = window->Scene().LastHeld();
        }
        EXPECT_FLOAT_EQ(cloud->localPosition.x, to);
        EXPECT_FALSE(heldBefore) << "the drift's last place is on screen";
        if (c.alternate) {
            EXPECT_GE(held, 28);
            EXPECT_GE(shown, 28);
        } else {
            EXPECT_EQ(held, 0);
        }
    }
}

TEST_F(SdlPartialRedraw, ANewWindowSizeIsDrawnWhole) {
    window->Render(**t);
    SDL_SetWindowSize(window->Window(), 450, 800);
    ASSERT_TRUE(window->UpdateViewport());
    const Vector2 s = window->ViewportSize();
    (*t)->SetScreen(s, {0, 0, s.x, s.y});
    t->Frames(1);
    window->Render(**t);
    EXPECT_EQ(window->Scene().LastRedrawn(), 1);
}

}  // namespace
}  // namespace kf
