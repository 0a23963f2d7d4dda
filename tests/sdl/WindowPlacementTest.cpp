// The desktop window between runs: its stored placement fitted to today's displays, the stored file read and written
// safely, F11's full screen, and the game binary itself remembering the window and ending a script cleanly when the
// window is closed.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <fstream>
#include <thread>

#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/sdl/SdlWindowPlacement.h"
#include "support/HostileFiles.h"
#include "support/SdlTestWindow.h"
#include "support/TempDir.h"

// The tests climb from plain data to the whole program: fitting a stored rectangle to a list of
// displays, saving and loading it, toggling full screen on an SDL window, and last starting the
// built game as a child process. GameRun carries that last part: its constructor spawns the game,
// CloseWhen waits for a sign that it got going, sends the signal and collects the exit status, and
// Err reads what the child wrote to stderr. The runs of the last test share one data folder, so
// the placement one run leaves is what the next one starts from.
extern char** environ;

namespace kf::test {
namespace {

TEST(WindowPlacement, AStoredPlaceIsFittedToTheDisplaysThereAreNow) {
    const std::vector<DisplayArea> one{{0, 0, 1920, 1050}};
    const std::vector<DisplayArea> two{{0, 0, 1920, 1050}, {1920, 0, 1280, 1000}};
    struct Case {
        const char* what;
        WindowPlacement stored;
        std::vector<DisplayArea> displays;
        WindowPlacement expected;
        bool centred;
    };
    // Two rows worked out: a height of 2000 on a display 1050 tall is cut to 1050, which leaves
    // room for no y but 0; x 1700 plus width 450 ends at 2150, past 1920, so x becomes 1920 - 450
    // = 1470.
    const Case cases[] = {
        {"on the display: kept", {100, 50, 450, 800, false}, one, {100, 50, 450, 800, false}, false},
        {"on the second display: kept", {2000, 100, 450, 800, false}, two, {2000, 100, 450, 800, false}, false},
        {"the second display unplugged: centred on the first", {2000, 100, 450, 800, false}, one, {2000, 100, 450, 800, false}, true},
        {"taller than the display: as tall as it, moved up onto it", {100, 400, 450, 2000, false}, one, {100, 0, 450, 1050, false}, false},
        {"half off the right edge: moved back on", {1700, 50, 450, 800, false}, one, {1470, 50, 450, 800, false}, false},
        {"below the minimum: the minimum", {10, 10, 20, 30, false}, one, {10, 10, kMinWindowWidth, kMinWindowHeight, false}, false},
        {"full screen is kept", {100, 50, 450, 800, true}, one, {100, 50, 450, 800, true}, false},
        {"no display known: centred", {100, 50, 450, 800, false}, {}, {100, 50, 450, 800, false}, true},
    };
    for (const auto& c : cases) {
        bool centred = false;
        const WindowPlacement got = FitToDisplays(c.stored, c.displays, centred);
        EXPECT_EQ(centred, c.centred) << c.what;
        EXPECT_EQ(got.width, c.expected.width) << c.what;
        EXPECT_EQ(got.height, c.expected.height) << c.what;
        EXPECT_EQ(got.fullscreen, c.expected.fullscreen) << c.what;
        // For a centred window the position is left open, so those rows compare size and full
        // screen alone.
        if (!c.centred) {
            EXPECT_EQ(got.x, c.expected.x) << c.what;
            EXPECT_EQ(got.y, c.expected.y) << c.what;
        }
    }
}

// Under a window manager the stored corner is the frame's and the size the window's own area: the whole window, its
// title bar and borders included, is fitted on the display.
TEST(WindowPlacement, TheWholeDecoratedWindowIsFittedOnTheDisplay) {
    const std::vector<DisplayArea> one{{0, 0, 1920, 1050}};
    const std::vector<DisplayArea> two{{0, 0, 1920, 1050}, {1920, 0, 1280, 1000}};
    const WindowDecoration titleBar{20, 1, 1, 1};   // a title bar of 20 points, a border of 1
    struct Case {
        const char* what;
        WindowPlacement stored;
        std::vector<DisplayArea> displays;
        WindowPlacement expected;
    };
    const Case cases[] = {
        {"on the display: kept where its frame was", {100, 50, 450, 800, false}, one, {100, 50, 450, 800, false}},
        {"taller than the display: its area shrunk by the frame, the title bar at the top",
         {100, 400, 450, 2000, false}, one, {100, 0, 450, 1050 - 21, false}},
        {"exactly as tall as the display: shrunk by the frame", {100, 0, 450, 1050, false}, one, {100, 0, 450, 1029, false}},
        {"its bottom border below the display: moved up by the frame", {100, 240, 450, 800, false}, one, {100, 229, 450, 800, false}},
        {"its right border past the edge: moved left by the frame", {1470, 50, 450, 800, false}, one, {1468, 50, 450, 800, false}},
        {"wider than the display: as wide as fits with its borders", {-40, 50, 3000, 800, false}, one, {0, 50, 1918, 800, false}},
        {"on the second display, past its bottom", {2000, 150, 450, 850, false}, two, {2000, 129, 450, 850, false}},
        {"above the display: its title bar brought onto it", {100, -10, 450, 800, false}, one, {100, 0, 450, 800, false}},
    };
    for (const auto& c : cases) {
        bool centred = true;
        const WindowPlacement got = FitToDisplays(c.stored, c.displays, centred, titleBar);
        EXPECT_FALSE(centred) << c.what;
        EXPECT_EQ(got, c.expected) << c.what << ": got " << got.x << "," << got.y << " " << got.width << "x" << got.height;
        // The whole frame lies on one display.
        const bool onADisplay = std::any_of(c.displays.begin(), c.displays.end(), [&](const DisplayArea& d) {
            return got.x >= d.x && got.y >= d.y && got.x + got.width + 2 <= d.x + d.width && got.y + got.height + 21 <= d.y + d.height;
        });
        EXPECT_TRUE(onADisplay) << c.what;
    }
}

TEST(WindowPlacement, TheFileRoundTripsAndABrokenOneIsIgnoredWithALogLine) {
    TempDir dir;
    const auto file = dir.path / "window.json";
    EXPECT_FALSE(LoadWindowPlacement(file)) << "no file yet";
    // The negative x must survive the trip too: a position may lie left of the origin, unlike a
    // size.
    const WindowPlacement p{-30, 40, 500, 900, true};
    ASSERT_TRUE(SaveWindowPlacement(file, p));
    EXPECT_EQ(LoadWindowPlacement(file), p);
    EXPECT_FALSE(std::filesystem::exists(dir.path / "window.json.tmp"));

    // Broken in a different way per entry: empty, not JSON, not an object, members missing, a
    // string for a number, a zero width, a width beyond a 32-bit int (2147483647), and a fraction.
    for (const char* bad : {"", "not json", "[1,2]", R"({"x":1,"y":2,"width":3})",
                            R"({"x":1,"y":2,"width":"wide","height":4,"fullscreen":false})",
                            R"({"x":1,"y":2,"width":0,"height":4,"fullscreen":false})",
                            R"({"x":1,"y":2,"width":30000000000,"height":4,"fullscreen":false})",
                            R"({"x":1.5,"y":2,"width":3,"height":4,"fullscreen":false})"}) {
        std::ofstream(file, std::ios::trunc) << bad;
        std::vector<std::string> lines;
        // The listener refers to this pass's `lines`, so it is taken off again before they go out
        // of scope.
        Log::SetListener([&lines](LogLevel, const std::string& line) { lines.push_back(line); });
        EXPECT_FALSE(LoadWindowPlacement(file)) << bad;
        Log::SetListener({});
        // An assert rather than an expect, because the next check reads lines[0].
        ASSERT_EQ(lines.size(), 1u) << bad;
        EXPECT_NE(lines[0].find("is not a window placement"), std::string::npos) << lines[0];
    }
    // An unwritable folder: no file, a log line, no throw.
    EXPECT_FALSE(SaveWindowPlacement(dir.path / "missing" / "window.json", p));
}

// The window's file beside the progress may be anything: a FIFO or an endless device is not read (the window opens at
// its default size, with one line), and the start is not held up.
TEST(WindowPlacement, AFileThatIsNotASmallRegularFileIsNotRead) {
    for (const test::HostileFile& c : test::kHostileFiles) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto file = dir.path / "window.json";
        c.make(file);
        const std::string fault = test::InChild(10, [&] {
            std::vector<std::string> lines;
            Log::SetListener([&lines](LogLevel, const std::string& line) { lines.push_back(line); });
            const bool none = !LoadWindowPlacement(file);
            Log::SetListener({});
            return none && lines.size() == 1 && lines[0].find(c.why) != std::string::npos;
        });
        EXPECT_EQ(fault, "");
    }
}

// A window opened full screen at a place no display had keeps SDL's "centred" value as its windowed position; saved
// as it is, the next start refused the whole file (and lost full screen). Stored within the file's range, it still
// lies off every display, so the next start centres the window and keeps full screen.
TEST(WindowPlacement, SDLsCentredPositionIsSavedAsAPlaceTheNextStartCentres) {
    TempDir dir;
    const auto file = dir.path / "window.json";
    for (const int marker : {static_cast<int>(SDL_WINDOWPOS_CENTERED), static_cast<int>(SDL_WINDOWPOS_UNDEFINED)}) {
        ASSERT_TRUE(SaveWindowPlacement(file, {marker, marker, 450, 800, true}));
        const auto loaded = LoadWindowPlacement(file);
        ASSERT_TRUE(loaded) << "the saved file is read back";
        EXPECT_TRUE(loaded->fullscreen);
        EXPECT_EQ(loaded->width, 450);
        bool centred = false;
        (void)FitToDisplays(*loaded, {{0, 0, 1920, 1080}}, centred);
        EXPECT_TRUE(centred);
    }
}

TEST(WindowPlacement, F11FullScreenKeepsTheWindowedPlaceToReturnTo) {
    ASSERT_TRUE(StartOffscreenVideo()) << SDL_GetError();
    {
        SdlWindowOptions o;
        o.width = 450;
        o.height = 800;
        o.software = true;
        // Lives in the inner block so that it is destroyed before the SDL_Quit at the end.
        SdlWindow window(o);
        ASSERT_TRUE(window.Ok()) << window.Error();
        const WindowPlacement before = window.Placement();
        EXPECT_EQ(before.width, 450);
        EXPECT_EQ(before.height, 800);
        EXPECT_FALSE(before.fullscreen);

        window.ToggleFullscreen();
        if (!window.Fullscreen()) {
            GTEST_SKIP() << "this video driver has no full screen";
        }
        const WindowPlacement full = window.Placement();
        EXPECT_TRUE(full.fullscreen);
        EXPECT_EQ(full.width, 450) << "the stored size is the one to return to";
        EXPECT_EQ(full.height, 800);
        // The canvas stays 9:16 whatever the screen.
        const SDL_Rect v = window.Viewport();
        // Whole pixels can miss 0.5625 slightly: 607 by 1080 gives 0.5620, well within the
        // tolerance.
        EXPECT_NEAR(static_cast<double>(v.w) / v.h, 9.0 / 16.0, 0.01);

        window.ToggleFullscreen();
        EXPECT_FALSE(window.Fullscreen());
        EXPECT_EQ(window.Placement().width, 450);
        EXPECT_EQ(window.Placement().height, 800);
    }
    SDL_Quit();
}

// The game binary, run with SDL's offscreen video and dummy audio, stopped the way a closed window stops it: SDL turns
// SIGTERM into the same quit event.
struct GameRun {
    pid_t pid = -1;
    GameRun(const std::vector<std::string>& args) {
        // The caller's own SDL_ variables are dropped below, so these two settings meet no second
        // value of the same name.
        std::vector<std::string> env{"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
        for (char** e = environ; *e; ++e)
            if (std::string_view(*e).rfind("SDL_", 0) != 0) env.emplace_back(*e);
        std::vector<char*> argv, envp;
        const std::string game = std::string(KF_BINARY_DIR) + "/app/keyfall";
        argv.push_back(const_cast<char*>(game.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // Pointers are taken once `env` is complete; a later emplace_back could move the strings
        // and leave them dangling.
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        // Named by the test process's id, so successive runs in one process share the path;
        // O_TRUNC empties it for the next.
        errFile = "/tmp/keyfall-window-test-" + std::to_string(getpid()) + ".err";
        posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // posix_spawn returns the error number itself, 0 for success, and fills in `pid`.
        EXPECT_EQ(posix_spawn(&pid, game.c_str(), &fa, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&fa);
    }
    // Waits until `ready` holds (the run got going), then closes the window; the exit status, or -1.
    int CloseWhen(const std::function<bool()>& ready) {
        // At most 600 times 50 ms, 30 s; after that the close goes ahead even if `ready` still
        // fails.
        for (int i = 0; i < 600 && !ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // A file exists from the moment it is created, so the game gets a little longer to finish
        // writing it and move on.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(pid, SIGTERM);
        int status = 0;
        // A run that does not end within 20 s of the close is killed and reported as not ended.
        for (int i = 0; i < 400; ++i) {
            // With WNOHANG, waitpid gives 0 while the child still runs. A child ended by a signal
            // has no exit status and counts as -1, so it can't pass for a clean 0.
            if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(pid, SIGKILL);
        // Blocks until the killed child is reaped, so no zombie stays behind.
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "the game did not end after its window was closed";
        return -1;
    }
    std::string Err() const {
        std::ifstream in(errFile);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Removes the stderr file and nothing else: ending and reaping the child is CloseWhen's work,
    // and Err has to be read before this.
    ~GameRun() { std::filesystem::remove(errFile); }
    std::string errFile;
};

TEST(WindowPlacement, TheGameRemembersItsWindowAndAClosedWindowEndsAScriptCleanly) {
    TempDir dir;
    const auto placement = dir.path / "window.json";
    const auto store = dir.path / "progress.db";
    // Returns a predicate with its own copy of the path, as CloseWhen takes it.
    auto exists = [](const std::filesystem::path& f) { return [f] { return std::filesystem::exists(f); }; };
    {
        GameRun run({"--data-dir", dir.path.string()});
        EXPECT_EQ(run.CloseWhen(exists(store)), 0) << run.Err();
    }
    auto first = LoadWindowPlacement(placement);
    ASSERT_TRUE(first) << "the first run keeps its window's place";
    EXPECT_EQ(first->width, 450);
    EXPECT_EQ(first->height, 800);

    // The player made it smaller: the next run opens at that size, and keeps it again.
    ASSERT_TRUE(SaveWindowPlacement(placement, {first->x, first->y, 360, 640, false}));
    {
        GameRun run({"--data-dir", dir.path.string()});
        EXPECT_EQ(run.CloseWhen(exists(store)), 0) << run.Err();
    }
    auto second = LoadWindowPlacement(placement);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->width, 360);
    EXPECT_EQ(second->height, 640);

    // A script with a day of waiting, its window closed after a few frames: exit 0, a line naming where it stopped,
    // and the stored placement left alone (scripts use their own size).
    const auto script = dir.path / "long.txt";
    const auto shot = dir.path / "ready.png";
    std::ofstream(script) << "ads fill=0\nwaitfor ButtonPlaying\nscreenshot " << shot.string() << "\nwait 86400\n";
    {
        // A size other than the stored 360x640, so that a run which saved its window would show in
        // the last check.
        GameRun run({"--data-dir", dir.path.string(), "--window", "270x480", "--script", script.string()});
        EXPECT_EQ(run.CloseWhen(exists(shot)), 0) << run.Err();
        EXPECT_NE(run.Err().find("long.txt:4: the window was closed; the script ends here"), std::string::npos) << run.Err();
    }
    EXPECT_EQ(LoadWindowPlacement(placement), second);
}

}  // namespace
}  // namespace kf::test
