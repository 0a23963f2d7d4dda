// The desktop game as a player starts and ends it, through the game binary: without a display that answers it says
// so and ends (unless SDL's driver was named).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/sdl/SdlApp.h"
#include "support/GameProcess.h"
#include "support/TempDir.h"

namespace kf::test {
namespace {

using namespace std::chrono_literals;

TEST(DesktopRun, WithoutADisplayThatAnswersTheGameSaysSoAndEnds) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
    };
    // An X display number no server here listens on, and no Wayland socket.
    const Case cases[] = {
        {"DISPLAY names no server", {{"DISPLAY", ":987"}, {"WAYLAND_DISPLAY", ""}, {"XDG_RUNTIME_DIR", ""}}},
        {"nothing named", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"XDG_RUNTIME_DIR", ""}}},
        {"WAYLAND_DISPLAY names no compositor", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", "wayland-987"}}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        auto env = c.env;
        env["SDL_AUDIODRIVER"] = "dummy";
        GameProcess game({"--data-dir", dir.path.string()}, env);
        ASSERT_TRUE(game.Started()) << c.what;
        const auto status = game.Wait(20s);
        ASSERT_TRUE(status) << c.what << ": the game kept running without a display";
        EXPECT_EQ(*status, kNoDisplayStatus) << c.what << "\n" << game.Err();
        EXPECT_NE(game.Err().find("no display to open a window on"), std::string::npos) << c.what << "\n" << game.Err();
        EXPECT_FALSE(std::filesystem::exists(dir.path / "window.json")) << c.what << ": no window, no place to keep";
    }
}

TEST(DesktopRun, ADriverTheUserNamedRunsWithoutADisplay) {
    TempDir dir;
    const auto shot = dir.path / "menu.png";
    const auto script = dir.path / "shot.txt";
    std::ofstream(script) << "screenshot " << shot.string() << "\n";
    GameProcess game({"--data-dir", dir.path.string(), "--script", script.string()},
                     {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    const auto status = game.Wait(60s);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0) << game.Err();
    EXPECT_TRUE(std::filesystem::exists(shot));
}

}  // namespace
}  // namespace kf::test
