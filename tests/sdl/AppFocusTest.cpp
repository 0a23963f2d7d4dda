// SDL's window events as the app's leaving and return: several reports of one leaving (or return) are one focus
// change; on the desktop a click into another window and back only pauses the song, while a minimise and restore is
// a trip away that brings one app-open ad. Events go through SDL's own queue to the game built on the headless engine.
#include <gtest/gtest.h>

#include <vector>

#include "gameplay/ScenePause.h"
#include "gameplay/SpawnNode.h"
#include "platform/sdl/SdlInput.h"
#include "platform/UI.h"
#include "support/GameFixture.h"
#include "support/SdlTestWindow.h"

namespace kf {
namespace {

using test::ChartJson;
using test::GameScenario;
using test::PlainTiles;

SDL_Event WindowEvent(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    return e;
}

struct AppFocus : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(test::StartOffscreenVideo()) << SDL_GetError();
        window = test::HiddenSoftwareWindow(450, 800);
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);   // the window's own events at its making
    }
    void TearDown() override {
        window.reset();
        SDL_Quit();
    }
    // Puts the events on SDL's queue and reads the queue into `in`, as the frame loop does between two frames.
    void Deliver(const std::vector<Uint8>& events, InputState& in) {
        for (Uint8 ev : events) {
            SDL_Event e = WindowEvent(ev);
            ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        }
        for (SDL_Event e; SDL_PollEvent(&e);) sdl.Handle(e, in, *window);
    }
    std::unique_ptr<SdlWindow> window;
    SdlInput sdl;
};

TEST_F(AppFocus, ReportsOfOneLeavingOrReturnAreOneFocusChange) {
    struct Step {
        std::vector<Uint8> events;   // owned: a list's array would not outlive the table's making
        std::optional<bool> app;      // the focus change of the app
        std::optional<bool> window;   // the desktop window's own
    };
    struct Case {
        const char* what;
        RuntimePlatform platform;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"desktop: another window takes the focus and gives it back", RuntimePlatform::Desktop,
         {{{SDL_WINDOWEVENT_FOCUS_LOST}, {}, false}, {{SDL_WINDOWEVENT_FOCUS_GAINED}, {}, true}}},
        {"desktop: minimised, then restored", RuntimePlatform::Desktop,
         {{{SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MINIMIZED}, false, false},
          {{SDL_WINDOWEVENT_HIDDEN}, {}, {}},
          {{SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_SHOWN, SDL_WINDOWEVENT_FOCUS_GAINED}, true, true},
          {{SDL_WINDOWEVENT_SHOWN, SDL_WINDOWEVENT_RESTORED}, {}, {}}}},
        {"desktop: a window that comes back with its focus alone", RuntimePlatform::Desktop,
         {{{SDL_WINDOWEVENT_HIDDEN}, false, {}}, {{SDL_WINDOWEVENT_FOCUS_GAINED}, true, {}}}},
        {"desktop: shown at the start, no leaving", RuntimePlatform::Desktop, {{{SDL_WINDOWEVENT_SHOWN}, {}, {}}}},
        {"phone: focus and minimise of one trip", RuntimePlatform::Android,
         {{{SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MINIMIZED}, false, {}},
          {{SDL_WINDOWEVENT_RESTORED}, true, {}},
          {{SDL_WINDOWEVENT_FOCUS_GAINED}, {}, {}}}},
        {"phone: the focus alone is leaving", RuntimePlatform::Android,
         {{{SDL_WINDOWEVENT_FOCUS_LOST}, false, {}}, {{SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_SHOWN}, true, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SdlInput fresh;
        sdl = fresh;
        InputState in;
        in.platform = c.platform;
        int n = 0;
        for (const Step& step : c.steps) {
            SCOPED_TRACE("step " + std::to_string(n++));
            Deliver(step.events, in);
            EXPECT_EQ(in.focusChange, step.app);
            EXPECT_EQ(in.windowFocusChange, step.window);
            in.BeginFrame();
        }
    }
}

int Count(const Json& events, const std::string& event, const std::string& format) {
    int n = 0;
    for (const Json& e : events)
        if (e["event"] == event && e["format"] == format) ++n;
    return n;
}

bool Pressable(GameScenario& g, const std::string& name) {
    for (GameObject* o : g.E().FindAll(name, true))
        if (PressReaches(g.E(), *o)) return true;
    return false;
}

TEST_F(AppFocus, OnTheDesktopAnotherWindowPausesTheSongAndAMinimiseAndRestoreBringsOneAd) {
    GameScenario g(ChartJson(PlainTiles(60)), RuntimePlatform::Desktop);
    std::string error;
    ASSERT_TRUE(g.session.ads("fill=1 latency=0.05", error)) << error;
    auto frames = [&](std::initializer_list<Uint8> events, double seconds) {
        Deliver(events, g.E().input);
        g.Seconds(seconds);
    };
    // A trip on the mode choice loads an app-open ad for the next return.
    frames({SDL_WINDOWEVENT_MINIMIZED}, 0.1);
    frames({SDL_WINDOWEVENT_RESTORED}, 1);
    ASSERT_FALSE(Pressable(g, "AdClose"));
    (void)g.session.adEvents();

    g.Play();
    g.Autoplay(true);
    g.Seconds(3);
    ASSERT_TRUE(SpawnNode::instance->isRunNotes);
    frames({SDL_WINDOWEVENT_FOCUS_LOST}, 0.1);
    ASSERT_TRUE(ScenePause::instance->isPause) << "a click into another window pauses the song";
    const float y = SpawnNode::instance->gameObject->localPosition.y;
    frames({}, 3);
    frames({SDL_WINDOWEVENT_FOCUS_GAINED}, 2);
    EXPECT_EQ(SpawnNode::instance->gameObject->localPosition.y, y);
    EXPECT_TRUE(Pressable(g, "ButtonResume")) << "the panel, with no ad over it";
    Json events = g.session.adEvents();
    EXPECT_EQ(Count(events, "app_state", "sdk"), 0) << "the app was not left";
    EXPECT_EQ(Count(events, "shown", "app_open"), 0);

    // Minimised and restored, with every report SDL gives of it.
    frames({SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_HIDDEN}, 3);
    frames({SDL_WINDOWEVENT_SHOWN, SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_FOCUS_GAINED}, 0);
    ASSERT_TRUE(g.WaitUntilPressable("AdClose", 3)) << "the app-open ad of the return";
    g.Click("AdClose");
    g.Seconds(3);
    events = g.session.adEvents();
    EXPECT_EQ(Count(events, "shown", "app_open"), 1) << "one return, one ad";
    EXPECT_EQ(Count(events, "app_state", "sdk"), 2) << "one background, one foreground";
    EXPECT_EQ(SpawnNode::instance->gameObject->localPosition.y, y);
    ASSERT_TRUE(Pressable(g, "ButtonResume"));
    g.Click("ButtonResume");
    g.Seconds(2);
    EXPECT_LT(SpawnNode::instance->gameObject->localPosition.y, y) << "the song goes on";
}

TEST_F(AppFocus, OnAPhoneTheFocusAndTheRestoreOfOneReturnGiveOneAd) {
    GameScenario g(ChartJson(PlainTiles(60)), RuntimePlatform::Android);
    std::string error;
    ASSERT_TRUE(g.session.ads("fill=1 latency=0.05", error)) << error;
    Deliver({SDL_WINDOWEVENT_FOCUS_LOST}, g.E().input);
    g.Seconds(0.1);
    Deliver({SDL_WINDOWEVENT_FOCUS_GAINED}, g.E().input);
    g.Seconds(1);
    (void)g.session.adEvents();
    g.Play();
    g.Autoplay(true);
    g.Seconds(3);
    Deliver({SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MINIMIZED}, g.E().input);
    g.Seconds(3);
    Deliver({SDL_WINDOWEVENT_RESTORED}, g.E().input);
    g.Frames(1);
    Deliver({SDL_WINDOWEVENT_FOCUS_GAINED}, g.E().input);   // the same return, told again a frame later
    ASSERT_TRUE(g.WaitUntilPressable("AdClose", 3));
    g.Click("AdClose");
    g.Seconds(3);
    EXPECT_FALSE(Pressable(g, "AdClose")) << "no second ad after the first one's close";
    EXPECT_EQ(Count(g.session.adEvents(), "shown", "app_open"), 1);
    EXPECT_TRUE(Pressable(g, "ButtonResume"));
}

}  // namespace
}  // namespace kf
