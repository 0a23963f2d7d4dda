// The windowed frame loop on SDL's offscreen driver, on a clock the test moves and that its sleeps move: without
// input it sleeps from picture to picture and steps once for each, on the time that passed; pictures on the
// display's beat, and what moves in the game moves evenly from one to the next, input between them or not; a touch
// pushed into SDL's queue between two pictures reaches the game on the next step; a press and its lift that arrive together still click, seen as a press by exactly one step; F11
// pushed as the keyboard sends it toggles full screen, also for a window that opened full screen; the mouse wheel
// reaches the game in notches; an ornament alone is shown 30 times a second while it moves on at every step, and a
// tap shows at once.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/Time.h"
#include "platform/Tween.h"
#include "platform/UI.h"
#include "platform/sdl/SdlFrameLoop.h"
#include "platform/sdl/SdlInput.h"
#include "platform/sdl/SdlWindow.h"
#include "support/SdlTestWindow.h"
#include "support/TestEngine.h"

namespace kf {
namespace {

// Counts, step by step, the presses the game's own code sees (as a tile's Update reads them).
struct PressWatcher : Component {
    int stepsWithBegan = 0;
    uint64_t firstBeganFrame = 0;
    void Update() override {
        bool began = Input::GetMouseButtonDown(0);
        for (int i = 0; i < Input::touchCount(); ++i) began = began || Input::GetTouch(i).phase == TouchPhase::Began;
        if (!began) return;
        if (stepsWithBegan++ == 0) firstBeganFrame = Time::frameCount();
    }
};

struct SdlLoop : ::testing::Test {
    std::unique_ptr<SdlWindow> window;
    std::unique_ptr<test::TestEngine> t;
    SdlInput input;
    std::unique_ptr<SdlFrameLoop> loop;
    double now = 100;   // seconds on the test's clock
    double slept = 0;   // of it, the loop's sleeps
    int clicks = 0;
    PressWatcher* watcher = nullptr;

    void SetUp() override {
        ASSERT_TRUE(test::StartOffscreenVideo()) << SDL_GetError();
        window = test::HiddenSoftwareWindow(450, 800);
        ASSERT_TRUE(window->Ok()) << window->Error();
        t = std::make_unique<test::TestEngine>();
        const Vector2 s = window->ViewportSize();
        (*t)->SetScreen(s, {0, 0, s.x, s.y});
        (*t)->app.targetFrameRate = 60;
        GameObject* canvas = (*t)->CreateRoot("Canvas");
        canvas->AddComponent<Canvas>()->matchWidthOrHeight = 1;
        GameObject* button = canvas->AddChild("Button");
        button->SetSize({720, 1280});
        button->AddComponent<Image>();
        button->AddComponent<Button>()->onClick = [this] { ++clicks; };
        watcher = button->AddComponent<PressWatcher>();
        MakeLoop();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);   // the window's own start-up events
    }
    // The loop on the test's clock: a sleep with nothing in SDL's queue lasts the whole time asked.
    void MakeLoop() {
        loop = std::make_unique<SdlFrameLoop>(**t, *window, input, [this] { return now; }, [this](SDL_Event& e, double seconds) {
            if (SDL_PollEvent(&e)) return true;
            now += seconds;
            slept += seconds;
            return false;
        });
    }
    void TearDown() override {
        loop.reset();
        t.reset();
        window.reset();
        SDL_Quit();
    }
    void Platform(RuntimePlatform p) { (*t)->input.platform = p; }
    // Input as the window system delivers it: a finger, or the mouse, at the middle of the window.
    void Finger(Uint32 type) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 7;
        e.tfinger.fingerId = 3;
        e.tfinger.x = 0.5f;
        e.tfinger.y = 0.5f;
        SDL_PushEvent(&e);
    }
    void Mouse(Uint32 type) {
        SDL_Event e{};
        e.type = type;
        e.button.which = 0;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = 225;
        e.button.y = 400;
        SDL_PushEvent(&e);
    }
    void Iterate(double advance) {
        now += advance;
        ASSERT_TRUE(loop->Iterate());
    }
};

TEST_F(SdlLoop, WithoutInputItSleepsFromPictureToPictureAndStepsOnceForEach) {
    ASSERT_NEAR(loop->RenderPeriod(), 1.0 / 60, 1e-9);   // the offscreen display reports no rate, or 60 Hz
    const uint64_t frame0 = Time::frameCount();
    const double time0 = Time::time(), start = now;
    // A second with no input: two passes a picture (one sleeps until it is drawn, one until it is shown), a step
    // right before each drawing, on the time that passed, and nearly all of the second asleep.
    int passes = 0;
    while (now - start < 1.0) {
        Iterate(0);
        ++passes;
    }
    EXPECT_GE(loop->Renders(), 60u);
    EXPECT_LE(loop->Renders(), 61u);
    // (the last picture may be drawn and not yet shown)
    EXPECT_GE(loop->Steps(), loop->Renders());
    EXPECT_LE(loop->Steps(), loop->Renders() + 1);
    EXPECT_EQ(Time::frameCount() - frame0, loop->Steps());
    EXPECT_LE(passes, 2 * static_cast<int>(loop->Renders()) + 1);
    EXPECT_NEAR(Time::time() - time0, now - start, 1.0 / 60);
    EXPECT_NEAR(Time::deltaTime(), 1.0 / 60, 1e-4);
    EXPECT_NEAR(slept, now - start, 1e-9) << "the clock moved only while the loop slept";
    // A stall is clamped into one step of at most a twentieth of a second, and the pictures go on from there.
    while (loop->Steps() == loop->Renders()) Iterate(0);   // a picture drawn, to be shown
    const uint64_t renders = loop->Renders();
    Iterate(2.0);   // shown late
    EXPECT_EQ(loop->Renders(), renders + 1);
    Iterate(0);     // the next step
    EXPECT_NEAR(Time::deltaTime(), SdlFrameLoop::kMaxStepSeconds, 1e-6);
    // A lower cap of the app's frame rate slows the pictures, and the steps without input with them.
    (*t)->app.targetFrameRate = 30;
    EXPECT_NEAR(loop->RenderPeriod(), 1.0 / 30, 1e-9);
    while (loop->Steps() != loop->Renders()) Iterate(0);
    const uint64_t steps = loop->Steps(), renders30 = loop->Renders();
    const double from = now;
    while (now - from < 1.0) Iterate(0);
    EXPECT_GE(loop->Renders() - renders30, 29u);
    EXPECT_LE(loop->Renders() - renders30, 31u);
    EXPECT_GE(loop->Steps() - steps, loop->Renders() - renders30);
    EXPECT_LE(loop->Steps() - steps, loop->Renders() - renders30 + 1);
}

// Moves at a steady speed on the game's clock, as a song's field scrolls.
struct Scroller : Component {
    double y = 0;
    void Update() override { y += 780 * Time::deltaTime(); }
};

TEST_F(SdlLoop, WhatMovesInTheGameMovesEvenlyFromPictureToPicture) {
    auto* field = (*t)->Find("Button")->AddComponent<Scroller>();
    Platform(RuntimePlatform::Android);
    struct Case {
        const char* what;
        int touchesAPicture;   // fingers put down and lifted between two pictures, at odd moments
    };
    for (const Case& c : {Case{"no input", 0}, Case{"a tap between pictures", 1}, Case{"three taps between pictures", 3}}) {
        SCOPED_TRACE(c.what);
        std::vector<double> at;   // the field's place at each picture
        bool presented = false;
        loop->onPresent = [&](double) {
            at.push_back(field->y);
            presented = true;
        };
        const double start = now;
        while (now - start < 2.0) {
            // Right after a picture is shown, before the next is drawn: the fingers, each step on its own moment.
            if (presented)
                for (int k = 0; k < c.touchesAPicture; ++k) {
                    Finger(SDL_FINGERDOWN);
                    Iterate(0.0013 * (k + 1));
                    Finger(SDL_FINGERUP);
                    Iterate(0.0002);
                }
            presented = false;
            Iterate(0);
        }
        loop->onPresent = nullptr;
        ASSERT_GE(at.size(), 100u);
        // Each picture shows the field one period's scroll further on (13 units at 60 a second), however many steps
        // the input made between them.
        for (size_t i = 2; i < at.size(); ++i) EXPECT_NEAR(at[i] - at[i - 1], 780.0 / 60, 0.05) << "picture " << i;
    }
}

// The player's cap slows the pictures (never above the game's 60, whatever is asked), not the steps; vsync goes to
// the renderer.
TEST_F(SdlLoop, TheFrameRateCapSlowsThePicturesAndVsyncIsTheRenderersChoice) {
    struct Case {
        int cap;
        double period;
    };
    for (const Case& c : {Case{30, 1.0 / 30}, Case{1, 1.0}, Case{0, 1.0 / 60}, Case{240, 1.0 / 60}}) {
        SCOPED_TRACE(c.cap);
        loop->SetPace({c.cap, false});
        EXPECT_NEAR(loop->RenderPeriod(), c.period, 1e-9);
    }
    loop->SetPace({20, false});
    Iterate(0);
    const uint64_t renders = loop->Renders();
    const double start = now;
    while (now - start < 1.0) Iterate(0);   // a second with no input, the loop sleeping between pictures
    EXPECT_GE(loop->Renders() - renders, 19u);
    EXPECT_LE(loop->Renders() - renders, 21u);
    // A press between two pictures still reaches the game at once, whatever the cap.
    Platform(RuntimePlatform::Android);
    Finger(SDL_FINGERDOWN);
    const uint64_t steps = loop->Steps();
    Iterate(0.001);
    EXPECT_EQ(loop->Steps(), steps + 1) << "input is stepped at once, not at the capped picture";
    Finger(SDL_FINGERUP);
    Iterate(0.001);
    for (const bool vsync : {true, false}) {
        loop->SetPace({0, vsync});
        SDL_RendererInfo info{};
        ASSERT_EQ(SDL_GetRendererInfo(window->Renderer(), &info), 0);
        // A renderer that cannot wait for the display says so, and the loop goes on timing the pictures itself.
        EXPECT_EQ((info.flags & SDL_RENDERER_PRESENTVSYNC) != 0, loop->GetPace().vsync);
        if (!vsync) {
            EXPECT_FALSE(loop->GetPace().vsync);
        }
    }
}

TEST_F(SdlLoop, ATapBetweenTwoPicturesReachesTheGameOnTheNextStep) {
    Platform(RuntimePlatform::Android);
    Iterate(0);   // the first picture
    const uint64_t renders = loop->Renders();
    // The finger comes down while the loop sleeps towards the next picture: the sleep ends at once.
    Finger(SDL_FINGERDOWN);
    Iterate(0.003);
    EXPECT_EQ(slept, 0) << "the loop slept with input waiting";
    EXPECT_EQ(watcher->stepsWithBegan, 1);
    EXPECT_EQ(watcher->firstBeganFrame, Time::frameCount());
    Finger(SDL_FINGERUP);
    Iterate(0.001);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(loop->Renders(), renders) << "the tap waited for a picture";
    EXPECT_EQ(watcher->stepsWithBegan, 1);
}

TEST_F(SdlLoop, AnOrnamentAloneIsShownAtItsRateAndATapShowsAtOnce) {
    Platform(RuntimePlatform::Android);
    GameObject* cloud = (*t)->Find("Canvas")->AddChild("Cloud");
    cloud->SetSize({200, 100});
    cloud->AddComponent<Image>()->color = Color::Hex(0x8090ff).WithAlpha(0.5f);
    cloud->ornament = true;
    std::vector<bool> held;
    loop->onPresent = [&](double) { held.push_back(window->Scene().LastHeld()); };
    Iterate(0);
    const float to = cloud->localPosition.x + 200;
    Tweens::MoveX(cloud, to, 1.f).SetEase(Ease::Linear);
    const uint64_t steps = loop->Steps();
    const double start = now;
    while (now - start < 1.2) Iterate(0);   // a second of drifting, the loop asleep between pictures
    EXPECT_EQ(cloud->localPosition.x, to);
    EXPECT_GE(loop->Steps() - steps, 71u) << "the ornament moves on at every step";
    int heldCount = 0;
    for (size_t i = 1; i < held.size(); ++i) {
        heldCount += held[i] ? 1 : 0;
        EXPECT_FALSE(held[i] && held[i - 1]) << "two pictures in a row held, at " << i;
    }
    EXPECT_GE(heldCount, 27) << "of " << held.size() << " pictures";
    EXPECT_LE(heldCount, 33);
    EXPECT_FALSE(held.back()) << "the drift's last place is on screen";
    // Drifting again: input between two pictures (a key here, which changes nothing on screen) shows in the next
    // one, though the ornament's turn has not come.
    Tweens::MoveX(cloud, to - 200, 1.f).SetEase(Ease::Linear);
    for (int k = 0; k < 6; ++k) {
        while (held.empty() || held.back()) Iterate(0);   // a picture that showed the ornament
        const size_t shown = held.size();
        SDL_Event key{};
        key.type = SDL_KEYDOWN;
        key.key.keysym.sym = SDLK_x;
        key.key.keysym.scancode = SDL_SCANCODE_X;
        SDL_PushEvent(&key);
        Iterate(0.002);
        key.type = SDL_KEYUP;
        SDL_PushEvent(&key);
        while (held.size() == shown) Iterate(0);
        EXPECT_FALSE(held.back()) << "the picture after input " << k << " held";
    }
}

TEST_F(SdlLoop, APressAndItsLiftArrivingTogetherStillClick) {
    struct Case {
        const char* what;
        RuntimePlatform platform;
        bool finger;
    };
    for (const Case& c : {Case{"a finger", RuntimePlatform::Android, true}, Case{"the mouse as a finger", RuntimePlatform::Android, false},
                          Case{"the desktop mouse", RuntimePlatform::Desktop, false}}) {
        SCOPED_TRACE(c.what);
        Platform(c.platform);
        clicks = 0;
        watcher->stepsWithBegan = 0;
        Iterate(0.001);
        if (c.finger) {
            Finger(SDL_FINGERDOWN);
            Finger(SDL_FINGERUP);
        } else {
            Mouse(SDL_MOUSEBUTTONDOWN);
            Mouse(SDL_MOUSEBUTTONUP);
        }
        Iterate(0.001);
        Iterate(0.001);
        EXPECT_EQ(clicks, 1);
        EXPECT_EQ(watcher->stepsWithBegan, 1);
        // Two whole taps before one step: two clicks, each press seen once.
        clicks = 0;
        watcher->stepsWithBegan = 0;
        for (int i = 0; i < 2; ++i) {
            if (c.finger) {
                Finger(SDL_FINGERDOWN);
                Finger(SDL_FINGERUP);
            } else {
                Mouse(SDL_MOUSEBUTTONDOWN);
                Mouse(SDL_MOUSEBUTTONUP);
            }
        }
        Iterate(0.001);
        Iterate(0.001);
        EXPECT_EQ(clicks, 2);
        EXPECT_EQ(watcher->stepsWithBegan, 2);
    }
}

void PushKey(SDL_Keycode key, Uint32 type = SDL_KEYDOWN, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    SDL_PushEvent(&e);
}

TEST_F(SdlLoop, F11TogglesFullScreenAndTheGamesScreenFollowsTheCanvas) {
    Iterate(0.001);
    PushKey(SDLK_F11);
    Iterate(0.001);
    ASSERT_TRUE(window->Fullscreen()) << "F11 reaches the window through the loop's events";
    auto screenIsCanvas = [&] {
        const Vector2 s = window->ViewportSize();
        return (*t)->camera.screenSize.x == s.x && (*t)->camera.screenSize.y == s.y;
    };
    EXPECT_TRUE(screenIsCanvas());
    // A held F11 repeats: no toggle per repeat.
    PushKey(SDLK_F11, SDL_KEYDOWN, true);
    PushKey(SDLK_F11, SDL_KEYUP);
    Iterate(0.001);
    EXPECT_TRUE(window->Fullscreen());

    PushKey(SDLK_F11);
    PushKey(SDLK_F11, SDL_KEYUP);
    Iterate(0.001);
    EXPECT_FALSE(window->Fullscreen());
    int w = 0, h = 0;
    SDL_GetWindowSize(window->Window(), &w, &h);
    EXPECT_EQ(w, 450);
    EXPECT_EQ(h, 800);
    EXPECT_TRUE(screenIsCanvas());
}

TEST_F(SdlLoop, AWindowThatOpenedFullScreenLeavesItOnF11AtItsStoredSize) {
    loop.reset();
    SdlWindowOptions o;
    o.width = 360;
    o.height = 640;
    o.fullscreen = true;
    o.software = true;
    window = std::make_unique<SdlWindow>(o);
    ASSERT_TRUE(window->Ok()) << window->Error();
    ASSERT_TRUE(window->Fullscreen());
    MakeLoop();
    Iterate(0.001);
    PushKey(SDLK_F11);
    Iterate(0.001);
    EXPECT_FALSE(window->Fullscreen());
    int w = 0, h = 0;
    SDL_GetWindowSize(window->Window(), &w, &h);
    EXPECT_EQ(w, 360);
    EXPECT_EQ(h, 640);
    EXPECT_FALSE(window->Placement().fullscreen);
    PushKey(SDLK_F11);
    Iterate(0.001);
    EXPECT_TRUE(window->Fullscreen());
}

// What the game's step sees of the wheel.
struct WheelWatcher : Component {
    float notches = 0;
    Vector2 at;
    void Update() override {
        const InputState& in = Engine::Current().input;
        if (in.mouseWheel == 0) return;
        notches += in.mouseWheel;
        at = in.mousePosition;
    }
};

TEST_F(SdlLoop, TheWheelReachesTheGameInNotchesWithThePointersPlace) {
    auto* wheel = (*t)->Find("Button")->AddComponent<WheelWatcher>();
    struct Case {
        const char* what;
        float preciseY;
        Uint32 direction;
        float expected;
    };
    const Case cases[] = {
        {"a notch away from the player", 1, SDL_MOUSEWHEEL_NORMAL, 1},
        {"two notches towards the player", -2, SDL_MOUSEWHEEL_NORMAL, -2},
        {"a touchpad's half notch", 0.5f, SDL_MOUSEWHEEL_NORMAL, 0.5f},
        {"natural scrolling reports its turn flipped", 1, SDL_MOUSEWHEEL_FLIPPED, -1},
    };
    for (const auto& c : cases) {
        wheel->notches = 0;
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = static_cast<Sint32>(c.preciseY);
        e.wheel.preciseY = c.preciseY;
        e.wheel.direction = c.direction;
        e.wheel.mouseX = 100;
        e.wheel.mouseY = 300;
        SDL_PushEvent(&e);
        Iterate(0.001);
        Iterate(0.001);
        EXPECT_FLOAT_EQ(wheel->notches, c.expected) << c.what;
        const Vector2 p = window->FromWindowPoint(100, 300);
        EXPECT_FLOAT_EQ(wheel->at.x, p.x) << c.what;
        EXPECT_FLOAT_EQ(wheel->at.y, p.y) << c.what;
    }
}

TEST_F(SdlLoop, AskingToCloseEndsTheLoop) {
    Iterate(0.001);
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    now += 0.001;
    EXPECT_FALSE(loop->Iterate());
}

}  // namespace
}  // namespace kf
