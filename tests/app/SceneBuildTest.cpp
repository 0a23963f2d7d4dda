// The main scene's build in steps: its loads run one a frame while the boot scene is shown, and the scene it makes
// is the one made when every step runs in the frame that opens it, object for object, up to the menu.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/Game.h"
#include "platform/Random.h"
#include "platform/Script.h"
#include "platform/Time.h"
#include "shell/LoadOpenGame.h"
#include "support/GameFixture.h"
#include "support/TestEngine.h"

namespace kf {
namespace {

// Every object in hierarchy order: its depth, name, tag, own and hierarchy activity, and its components' types and
// enabled flags in order.
void Describe(const GameObject& o, int depth, std::ostringstream& out) {
    out << depth << ' ' << o.name << " tag=" << o.tag << " self=" << o.activeSelf() << " live=" << o.ActiveInHierarchy();
    for (const auto& c : o.Components()) out << ' ' << typeid(*c).name() << (c->enabled ? "" : "(off)");
    out << '\n';
    for (size_t i = 0; i < o.ChildCount(); ++i) Describe(*o.Child(i), depth + 1, out);
}

// What one run of the real game on the headless backend showed, from its first frame to the menu. One engine runs
// at a time, so each run is kept as plain values.
struct Seen {
    std::vector<SceneStep> steps;
    uint64_t objectsFrame = 0;   // the frame the scene's objects were made in
    std::string sceneAtBuild;    // the hierarchy at the end of that frame
    std::string dumpAtBuild;     // what a script's dump saw of the canvas then
    uint64_t menuFrame = 0;      // the first frame the menu's play button could be pressed
    std::string log, store, menu;
};

Seen RunToMenu(bool ahead) {
    Seen seen;
    test::TestEngine t;
    Random::Seed(7);
    GameSession session = BuildGame(*t, test::QuietAds());
    ScriptHooks hooks;
    hooks.stepFrame = [&t] { t.Frames(1); };
    session.AddTo(hooks);
    std::ostringstream out, err;
    ScriptRunner runner(*t, hooks, out, err);
    // What the script prints for `line`.
    auto run = [&](const std::string& line) {
        out.str("");
        std::string error;
        bool quit = false;
        EXPECT_TRUE(runner.RunLine(line, error, quit)) << line << ": " << error;
        return out.str();
    };
    // Without the boot scene's hook nothing runs ahead: every step runs in the frame that opens the scene.
    if (!ahead) t->Find("LoadOpenGame")->GetComponent<LoadOpenGame>()->hooks.PrepareNext = nullptr;
    run("ads fill=0");
    for (int f = 0; f < 60 && !t->Find("LOADOPEN"); ++f) run("frames 1");
    seen.objectsFrame = Time::frameCount();
    std::ostringstream scene;
    Describe(t->Root(), 0, scene);
    seen.sceneAtBuild = scene.str();
    seen.dumpAtBuild = run("dump UITheme");
    run("waitfor ButtonPlaying");
    seen.menuFrame = Time::frameCount();
    seen.log = run("log");
    seen.store = run("store");
    seen.menu = run("dump MENUGAME");
    seen.steps = *session.sceneSteps;
    return seen;
}

TEST(SceneBuild, TheLoadsRunAheadOneAFrameAndTheObjectsInTheFrameThatOpensTheScene) {
    const Seen ahead = RunToMenu(true), atOnce = RunToMenu(false);
    // The scene opens 0.2 s in, on the same frame either way.
    EXPECT_EQ(ahead.objectsFrame, atOnce.objectsFrame);
    EXPECT_EQ(ahead.objectsFrame, static_cast<uint64_t>(LoadOpenGame::kBootSeconds * 60 + 1));
    ASSERT_EQ(ahead.steps.size(), atOnce.steps.size());
    ASSERT_GE(ahead.steps.size(), 2u);
    for (size_t i = 0; i < ahead.steps.size(); ++i) {
        const SceneStep& a = ahead.steps[i];
        EXPECT_EQ(a.what, atOnce.steps[i].what);
        EXPECT_EQ(atOnce.steps[i].frame, atOnce.objectsFrame) << a.what;
        if (i + 1 < ahead.steps.size()) {
            // Each load in a frame of its own, from the first, all before the scene opens.
            EXPECT_EQ(a.frame, i + 1) << a.what;
            EXPECT_LT(a.frame, ahead.objectsFrame) << a.what;
        }
    }
    EXPECT_EQ(ahead.steps.back().what, "objects");
    EXPECT_EQ(ahead.steps.back().frame, ahead.objectsFrame);
}

TEST(SceneBuild, TheSceneMadeAfterItsLoadsIsTheSceneMadeAtOnceUpToTheMenu) {
    const Seen ahead = RunToMenu(true), atOnce = RunToMenu(false);
    // The same objects, names, order, components and active flags, and the same pictures, texts and places.
    EXPECT_EQ(ahead.sceneAtBuild, atOnce.sceneAtBuild);
    EXPECT_NE(ahead.sceneAtBuild.find(" MENUGAME "), std::string::npos);
    EXPECT_NE(ahead.dumpAtBuild.find("LOADOPEN"), std::string::npos);
    EXPECT_EQ(ahead.dumpAtBuild, atOnce.dumpAtBuild);
    // The loading sequence on the virtual clock: the menu's play button on the same frame, the same sounds, ad
    // events and log lines at the same times, the same store and menu.
    EXPECT_EQ(ahead.menuFrame, atOnce.menuFrame);
    EXPECT_GT(ahead.menuFrame, ahead.objectsFrame);
    EXPECT_EQ(ahead.log, atOnce.log);
    EXPECT_NE(ahead.log.find("\"ads\""), std::string::npos);
    EXPECT_EQ(ahead.store, atOnce.store);
    EXPECT_EQ(ahead.menu, atOnce.menu);
}

}  // namespace
}  // namespace kf
