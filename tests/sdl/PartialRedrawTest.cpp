// A frame drawn in part (only where its quads differ from the last frame's) over what the window kept is, pixel for
// pixel, the frame drawn whole: pictures that move, turn, fade, appear and go, a label whose text changes; and a
// frame where nothing changed draws nothing.
#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <memory>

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
