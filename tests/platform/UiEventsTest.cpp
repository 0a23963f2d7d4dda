// Buttons: a click is a press and release over the same button; the topmost picture takes the press.
#include <gtest/gtest.h>

#include "platform/UI.h"
#include "support/TestEngine.h"

namespace kf {
namespace {

// GoogleTest builds a new fixture for each test, so the engine, the canvas and the click count
// start fresh. Tests give positions in canvas units, and Press and Release turn them into screen
// pixels for the input.
struct UiFixture : ::testing::Test {
    test::TestEngine t;
    GameObject* canvas = nullptr;
    int clicks = 0;
    void SetUp() override {
        canvas = t->CreateRoot("Canvas");
        canvas->AddComponent<Canvas>();
    }
    // The Image gives the button a picture for presses to hit. Each button made here adds to the
    // same counter.
    GameObject* AddButton(GameObject* parent, const char* name, Vector2 pos, Vector2 size) {
        GameObject* o = parent->AddChild(name);
        o->SetSize(size);
        o->SetAnchoredPosition(pos);
        o->AddComponent<Image>();
        o->AddComponent<Button>()->onClick = [this] { ++clicks; };
        return o;
    }
    // Screen pixels of a canvas point (the headless screen is 1.5 pixels per UI unit).
    Vector2 Screen(Vector2 ui) { return t->camera.WorldToScreenPoint(canvas->TransformPoint(ui)); }
    // The input is only queued until a frame runs, so one frame is stepped here and another in
    // Release; the press and the release thus fall in different frames.
    void Press(Vector2 ui) {
        t->input.MouseDown(Screen(ui));
        t.Frames(1);
    }
    void Release(Vector2 ui) {
        t->input.MouseUp(Screen(ui));
        t.Frames(1);
    }
};

TEST_F(UiFixture, ClickNeedsPressAndReleaseOverTheButton) {
    AddButton(canvas, "Play", {0, 0}, {200, 100});
    Press({0, 0});
    EXPECT_EQ(clicks, 0) << "nothing happens on the press alone";
    // Still inside: a 200 by 100 button centred on 0,0 reaches 100 across and 50 up.
    Release({90, 40});
    EXPECT_EQ(clicks, 1);
    Press({0, 0});
    Release({0, 300});   // slid off
    EXPECT_EQ(clicks, 1);
    Press({0, 300});
    Release({0, 0});     // slid on
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiFixture, AnOverlayOverAButtonTakesItsTaps) {
    GameObject* button = AddButton(canvas, "Challenge", {0, 0}, {200, 100});
    // Added to the canvas after the button, so it is drawn over it; it has a picture but no
    // Button.
    GameObject* lock = canvas->AddChild("LockChallenge");
    lock->SetSize({200, 100});
    lock->AddComponent<Image>();
    Press({0, 0});
    Release({0, 0});
    EXPECT_EQ(clicks, 0);
    lock->GetComponent<Image>()->raycastTarget = false;   // a picture that lets presses through
    Press({0, 0});
    Release({0, 0});
    EXPECT_EQ(clicks, 1);
    // With the overlay gone, only the interactable flag can stop the next click.
    lock->SetActive(false);
    button->GetComponent<Button>()->interactable = false;
    Press({0, 0});
    Release({0, 0});
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiFixture, ChildPictureBubblesToTheButtonAndGroupsCanBlock) {
    GameObject* button = AddButton(canvas, "Home", {0, 0}, {200, 100});
    GameObject* icon = button->AddChild("Icon");
    icon->SetSize({50, 50});
    icon->SetAnchoredPosition({60, 0});
    icon->AddComponent<Image>();
    // The icon spans x 35 to 85, so this press lands on it and not on the button's own picture.
    Press({60, 0});
    Release({60, 0});
    EXPECT_EQ(clicks, 1);
    auto* group = button->AddComponent<CanvasGroup>();
    group->interactable = false;
    // x 0 is clear of the icon, so the button's own picture is hit and only the group can block
    // the click.
    Press({0, 0});
    Release({0, 0});
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiFixture, TouchesPressButtonsOnAndroid) {
    AddButton(canvas, "Play", {0, 0}, {200, 100});
    t->input.platform = RuntimePlatform::Android;
    // The finger id 3 must match in TouchUp, which takes no position.
    t->input.TouchDown(3, Screen({0, 0}));
    t.Frames(1);
    t->input.TouchUp(3);
    t.Frames(1);
    EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace kf
