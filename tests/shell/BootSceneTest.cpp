// The boot scene on its own: it opens the main scene 0.2 s in when its loads are done by then, later (in the frame of
// the last one) when they are not, and never more than 0.3 s later than that, loads or not.
#include <gtest/gtest.h>

#include <string>

#include "platform/Time.h"
#include "shell/LoadOpenGame.h"
#include "support/TestEngine.h"

namespace kf {
namespace {

TEST(BootScene, OpensTheSceneOnceItsLoadsAreDoneAtTheEarliestAfterItsTimeAndAtTheLatestAFewTenthsAfter) {
    struct Case {
        const char* name;
        int loadFrames;      // frames PrepareNext reports more to do (-1: no hook)
        uint64_t openedAt;   // the frame the scene opens in
    } cases[] = {
        {"no loads to run", -1, 13},
        {"loads done well before", 5, 13},
        {"the last load in the frame before", 12, 13},
        {"loads running past the boot's time", 20, 20},
        {"loads that never end", 1000, 13 + 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestEngine t;
        uint64_t opened = 0;
        int opens = 0;
        t.app.loadScene = [&](std::string_view name) {
            EXPECT_EQ(name, LoadOpenGame::kMainScene);
            opened = Time::frameCount();
            ++opens;
            return true;
        };
        GameObject* boot = t->CreateRoot("LoadOpenGame", false);
        auto* component = boot->AddComponent<LoadOpenGame>();
        int ran = 0;
        if (c.loadFrames >= 0) component->hooks.PrepareNext = [&] { return ++ran < c.loadFrames; };
        boot->SetActive(true);
        t.Frames(60);
        EXPECT_EQ(opens, 1);
        EXPECT_EQ(opened, c.openedAt);
    }
}

}  // namespace
}  // namespace kf
