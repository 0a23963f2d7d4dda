// The desktop game as a player starts and ends it, through the game binary: without a display that answers it says
// so and ends (unless SDL's driver was named); in a real X window (an Xvfb of the test's own), a close asked for as a
// window manager asks, and the window destroyed by another program, both end the game normally with its progress and
// its place kept.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/sdl/SdlApp.h"
#include "platform/sdl/SdlWindowPlacement.h"
#include "support/GameProcess.h"
#include "support/TempDir.h"

// After the game's headers: Xlib's macros (None, Bool, ...) would rename their names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

// An X server of the test's own (Xvfb, on the first free display number it finds), and an Xlib connection to it.
class TestXServer {
public:
    TestXServer() {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args{"Xvfb", "-displayfd", fd, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, "Xvfb", &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(fds[1]);
        // Xvfb writes its display number once it takes connections.
        std::string number;
        char c = 0;
        while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return;
        name_ = ":" + number;
        display_ = XOpenDisplay(name_.c_str());
    }
    ~TestXServer() {
        if (display_) XCloseDisplay(display_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int s = 0;
            waitpid(pid_, &s, 0);
        }
    }
    [[nodiscard]] Display* X() const { return display_; }
    [[nodiscard]] const std::string& Name() const { return name_; }
    // The top-level window titled `title`, or 0.
    Window Find(const char* title) const {
        Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
        unsigned n = 0;
        Window found = 0;
        if (!XQueryTree(display_, root, &root, &parent, &children, &n)) return 0;
        for (unsigned i = 0; i < n && !found; ++i) {
            char* name = nullptr;
            if (XFetchName(display_, children[i], &name) && name) {
                if (std::string_view(name) == title) found = children[i];
                XFree(name);
            }
        }
        if (children) XFree(children);
        return found;
    }
    // What a window manager's close button sends.
    void AskToClose(Window w) const {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, w, False, NoEventMask, &e);
        XFlush(display_);
    }
    void Destroy(Window w) const {
        XDestroyWindow(display_, w);
        XFlush(display_);
    }

private:
    pid_t pid_ = -1;
    std::string name_;
    Display* display_ = nullptr;
};

TEST(DesktopRun, AClosedOrDestroyedWindowEndsTheGameWithItsProgressAndPlaceKept) {
    TestXServer x;
    if (!x.X()) GTEST_SKIP() << "no Xvfb to run an X window on";
    struct Case {
        const char* what;
        bool destroy;
    };
    for (const Case c : {Case{"closed as a window manager asks", false}, Case{"destroyed by another program", true}}) {
        TempDir dir;
        GameProcess game({"--data-dir", dir.path.string()}, {{"DISPLAY", x.Name()}, {"SDL_AUDIODRIVER", "dummy"}});
        Window w = 0;
        // The window is up and the store has been written (the start-up's first progress).
        ASSERT_TRUE(GameProcess::WaitUntil([&] { return (w = x.Find("Keyfall")) != 0 && std::filesystem::exists(dir.path / "progress.db"); },
                                           30s))
            << c.what << "\n" << game.Err();
        std::this_thread::sleep_for(500ms);
        ASSERT_FALSE(game.Ended()) << c.what << "\n" << game.Err();
        if (c.destroy) x.Destroy(w);
        else x.AskToClose(w);
        const auto status = game.Wait(10s);
        ASSERT_TRUE(status) << c.what << ": the game did not end";
        EXPECT_EQ(*status, 0) << c.what << "\n" << game.Err();
        EXPECT_EQ(game.Err().find("X Error"), std::string::npos) << c.what << "\n" << game.Err();
        const auto place = LoadWindowPlacement(dir.path / "window.json");
        ASSERT_TRUE(place) << c.what << ": the window's place is kept";
        EXPECT_EQ(place->width, 450) << c.what;
        EXPECT_EQ(place->height, 800) << c.what;
    }
}

}  // namespace
}  // namespace kf::test
