// Start-up on the SDL backend: wall time from process start to the first frame of the menu that takes presses, with
// an ad network that answers at once, and the split of what the start-up does (SDL, window and renderer, store, sound
// device, boot scene, the main scene's sound loads, sheets, first frames). Each start is a fresh process; medians of
// the runs. On SDL's offscreen driver, and on X11 under Xvfb (run through xvfb-run when there is no display):
//   build/release/bench/kf_bench_sdl_startup [RUNS]
// (or `--x11 [RUNS]` for X11 alone). Prints "table:" rows for bench/perf_table.sh.
// The start-up also has 2.2 s of designed animation (the boot wait, the bar's two halves, the loading screen's fade
// and the reveal); it runs here on the script's virtual clock, every frame drawn, so the wall time is the work alone.
// The longest frame up to the menu is shown with its parts; a second table starts each frame at its own 1/60 s of
// wall time, as the window's frame loop does, where the boot scene's 0.2 s really pass.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "SdlGameHarness.h"
#include "catalogue/CatalogueReader.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/Script.h"
#include "platform/Time.h"
#include "platform/sdl/SdlText.h"
#include "platform/sdl/SdlTexture.h"

namespace {

namespace fs = std::filesystem;
using kf::bench::Clock;
using kf::bench::Ms;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The frame in which the catalogue load activates the menu under the loading screen.
constexpr uint64_t kMenuActivatedFrame = 56;

int64_t NowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

// Runs `args` with `env` added and returns its standard output (standard error to /dev/null unless `keepErr`).
std::string RunChild(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env,
                     bool keepErr = false) {
    int out[2];
    if (pipe(out) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        if (!keepErr) (void)!freopen("/dev/null", "w", stderr);
        for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return text;
}

// Starts the game binary with a script on its standard input and returns the milliseconds until its first line of
// output, which the script prints once the menu's play button can be pressed.
double TimeToMenu(bool headless, const fs::path& dataDir) {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return -1;
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        close(toChild[1]);
        close(fromChild[0]);
        const std::string binary = std::string(KF_BINARY_DIR) + "/app/keyfall";
        std::vector<std::string> args{binary, "--data-dir", dataDir.string(), "--ads", "fill=0,latency=0", "--script", "-"};
        if (headless) args.insert(args.begin() + 1, "--headless");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        (void)!freopen("/dev/null", "w", stderr);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    const char script[] = "waitfor ButtonPlaying\nstore\nquit\n";
    if (write(toChild[1], script, sizeof script - 1) < 0) return -1;
    close(toChild[1]);
    char c = 0;
    double ms = -1;
    while (read(fromChild[0], &c, 1) == 1)
        if (c == '\n') {
            ms = Ms(start, Clock::now());
            break;
        }
    while (read(fromChild[0], &c, 1) == 1) {}
    close(fromChild[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return ms;
}

// One frame as the harness draws it, its parts timed: the engine's step (the boot scene's, a step of the main scene's
// build, or the build's objects), the drawing (textures made ahead within the frame's budget, sheets waited for at
// their first draw) and the present.
struct FrameParts {
    uint64_t frame = 0;
    double total = 0, step = 0, draw = 0, present = 0, sheetsWaited = 0, texturesMade = 0;
};

FrameParts TimedFrame(kf::bench::SdlGame& game) {
    const kf::SheetLoadStats before = game.window->Scene().SheetStats();
    FrameParts parts;
    const auto a = Clock::now();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {}
    game.engine->Step(static_cast<float>(kf::ScriptRunner::kFrame));
    const auto b = Clock::now();
    game.window->Render(*game.engine);
    const auto c = Clock::now();
    game.window->Present();
    const auto d = Clock::now();
    const kf::SheetLoadStats& after = game.window->Scene().SheetStats();
    parts.frame = kf::Time::frameCount();
    parts.total = Ms(a, d);
    parts.step = Ms(a, b);
    parts.draw = Ms(b, c);
    parts.present = Ms(c, d);
    parts.sheetsWaited = after.drawWaitMs - before.drawWaitMs;
    parts.texturesMade = after.uploadMs - before.uploadMs;
    game.frameMs.push_back(parts.total);
    return parts;
}

// One start-up in this process, timed from the parent's fork (KF_BENCH_T0_NS); prints "name<TAB>ms" lines.
// `paced`: each frame starts at its own 1/60 s of wall time, as the window's frame loop draws, so that the workers
// decode during the boot scene's 0.2 s as they do in play; otherwise frames follow one another at once, as a script
// runs them.
int Child(const fs::path& dataDir, bool paced) {
    const char* t0env = std::getenv("KF_BENCH_T0_NS");
    const Clock::time_point t0{std::chrono::nanoseconds(t0env ? std::atoll(t0env) : NowNs())};
    const double atMain = Ms(t0, Clock::now());
    kf::Log::SetEcho(false);
    std::vector<std::pair<std::string, double>> lines{{"process start (exec, libraries)", atMain}};
    double firstFrame = 0, loadingFrame = 0, menu = 0, framesMs = 0;
    int frames = 0;
    {
        kf::bench::SdlGame game(dataDir, KF_ASSETS_DIR, "fill=0,latency=0", t0);
        if (!game.ok) return 1;
        double last = atMain;
        for (const auto& [what, at] : game.marks) {
            lines.emplace_back(what, at - last);
            last = at;
        }
        FrameParts longest;
        std::vector<FrameParts> all;
        const Clock::time_point firstAt = Clock::now();
        for (int f = 0; f < 60 * 30; ++f) {
            if (paced) std::this_thread::sleep_until(firstAt + std::chrono::microseconds(f * 1000000 / 60));
            const FrameParts parts = TimedFrame(game);
            all.push_back(parts);
            if (parts.total > longest.total) longest = parts;
            ++frames;
            const double at = Ms(t0, Clock::now());
            if (f == 0) firstFrame = at;
            if (loadingFrame == 0 && game.engine->Find("LOADOPEN", true)) loadingFrame = at;
            if (game.Pressable("ButtonPlaying")) {
                menu = at;
                break;
            }
        }
        for (double ms : game.frameMs) framesMs += ms;
        const kf::SheetLoadStats& sheets = game.window->Scene().SheetStats();
        lines.emplace_back("  main scene: effects and music loaded together", game.timed->togetherMs);
        lines.emplace_back("  main scene: note samples registered", game.timed->notesMs);
        lines.emplace_back("  main scene: music", game.timed->musicMs);
        lines.emplace_back("  main scene: effects", game.timed->effectsMs);
        lines.emplace_back("  sheets: waited for at first draws", sheets.drawWaitMs);
        lines.emplace_back("  sheets: textures made ahead", sheets.uploadMs);
        lines.emplace_back("first presented frame (since start)", firstFrame);
        lines.emplace_back("first loading-screen frame (since start)", loadingFrame);
        lines.emplace_back("frames to the menu (count)", frames);
        lines.emplace_back("frames to the menu: time in them", framesMs);
        if (paced) {
            // Only what pacing changes: the frames' own work.
            lines.clear();
            lines.emplace_back("first loading-screen frame (since start)", loadingFrame);
        } else {
            lines.emplace_back("loading screen to menu (designed animation)", menu - loadingFrame);
        }
        // The longest frame from the process start to the first menu frame, and what it held.
        lines.emplace_back("longest start-up frame", longest.total);
        lines.emplace_back("  its number", static_cast<double>(longest.frame));
        lines.emplace_back("  its engine step", longest.step);
        lines.emplace_back("  its drawing", longest.draw);
        lines.emplace_back("    sheets waited for at first draws", longest.sheetsWaited);
        lines.emplace_back("    textures made ahead", longest.texturesMade);
        lines.emplace_back("  its present", longest.present);
        for (const kf::SceneStep& step : *game.session.sceneSteps)
            if (step.frame == longest.frame) lines.emplace_back("  its main-scene step: " + step.what, step.ms);
        // The main scene's loads ahead of it (all but its objects), as the frames spent on them.
        double loadsLongest = 0, loadsTotal = 0;
        for (const kf::SceneStep& step : *game.session.sceneSteps)
            if (step.what != "objects") {
                loadsLongest = std::max(loadsLongest, step.ms);
                loadsTotal += step.ms;
            }
        lines.emplace_back("main scene's loads: the longest in a frame", loadsLongest);
        lines.emplace_back("main scene's loads: all their frames' time", loadsTotal);
        // The next longest, so that a frame made long in place of another shows.
        std::sort(all.begin(), all.end(), [](const FrameParts& a, const FrameParts& b) { return a.total > b.total; });
        for (size_t i = 1; i < 3 && i < all.size(); ++i) {
            const std::string which = i == 1 ? "second" : "third";
            lines.emplace_back(which + " longest start-up frame", all[i].total);
            lines.emplace_back("  the " + which + "'s number", static_cast<double>(all[i].frame));
            lines.emplace_back("  the " + which + "'s drawing", all[i].draw);
        }
        double fromMenu = 0;   // from the frame the catalogue activates the menu under the loading screen on
        uint64_t fromMenuFrame = 0;
        for (const FrameParts& parts : all)
            if (parts.frame >= kMenuActivatedFrame && parts.total > fromMenu) {
                fromMenu = parts.total;
                fromMenuFrame = parts.frame;
            }
        lines.emplace_back("longest frame from the menu's activation on", fromMenu);
        lines.emplace_back("  that frame's number", static_cast<double>(fromMenuFrame));
        lines.emplace_back("labels laid out ahead while hidden (count)",
                           static_cast<double>(game.window->Scene().LabelsPreparedAhead()));
        if (paced) {
            for (const auto& [what, ms] : lines) std::printf("%s\t%.2f\n", what.c_str(), ms);
            return 0;
        }
        lines.emplace_back("first menu frame that takes presses (total)", menu);
        lines.emplace_back("sheets decoded at their first draw (count)", sheets.decodedAtDraw);
        lines.emplace_back("sheets decoded, not yet textures at first draw", sheets.readyAtDraw);
        // The pieces the frames do, timed alone here, after the run (files cached).
        kf::Resources resources(KF_ASSETS_DIR);
        const auto a = Clock::now();
        if (auto text = resources.LoadText("catalogue")) (void)kf::CatalogueReader::Read(*text);
        lines.emplace_back("catalogue read and checked (alone)", Ms(a, Clock::now()));
        const auto b = Clock::now();
        { kf::SdlText text(game.window->Renderer()); }
        lines.emplace_back("fonts (alone, cached)", Ms(b, Clock::now()));
        // The loading screen's sky, decoded alone: at its own size and at the size this canvas draws it.
        kf::SpriteLibrary library(resources);
        for (const auto& [name, what] : {std::pair{"sky0", "loading screen's sky"}}) {
            const kf::SpriteSheet* sky = library.Sheet(name);
            if (!sky) continue;
            std::vector<SDL_Rect> frames;
            for (const auto& f : sky->frames) frames.push_back({f.x, f.y, f.w, f.h});
            const auto c = Clock::now();
            { kf::DecodedSheet full = kf::DecodeSheetFile(sky->imageFile, 1.f, frames); }
            lines.emplace_back(std::string(what) + " decoded alone, full size", Ms(c, Clock::now()));
            const float scale = game.window->Viewport().h / 1280.f / sky->pixelsPerUnit;
            const auto d = Clock::now();
            { kf::DecodedSheet small = kf::DecodeSheetFile(sky->imageFile, scale, frames); }
            lines.emplace_back(std::string(what) + " decoded alone, at the canvas's size", Ms(d, Clock::now()));
        }
    }
    for (const auto& [what, ms] : lines) std::printf("%s\t%.2f\n", what.c_str(), ms);
    return 0;
}

// `runs` children on `driver`, then the medians, one row each in the children's order.
void Table(const std::string& self, const std::string& driver, int runs, const fs::path& dir, bool paced = false) {
    std::vector<std::string> order;
    std::map<std::string, std::vector<double>> values;
    for (int i = 0; i <= runs; ++i) {   // the first start makes the store; it is not counted
        const std::string text = RunChild({self, paced ? "--paced-child" : "--child", (dir / driver).string()},
                                          {{"SDL_VIDEODRIVER", driver}, {"SDL_AUDIODRIVER", "dummy"},
                                           {"KF_BENCH_T0_NS", std::to_string(NowNs())}});
        if (i == 0) continue;
        size_t at = 0;
        while (at < text.size()) {
            const size_t end = text.find('\n', at);
            const std::string line = text.substr(at, end - at);
            at = end == std::string::npos ? text.size() : end + 1;
            const size_t tab = line.find('\t');
            if (tab == std::string::npos) continue;
            const std::string key = line.substr(0, tab);
            if (!values.count(key)) order.push_back(key);
            values[key].push_back(std::atof(line.c_str() + tab + 1));
        }
    }
    std::printf("SDL start-up on the %s driver%s, medians of %d runs (ms unless a count):\n", driver.c_str(),
                paced ? ", each frame at its 1/60 s as the window draws" : "", runs);
    if (order.empty()) std::printf("  (no run finished: no window on this driver?)\n");
    for (const auto& key : order) {
        auto v = values[key];
        std::printf("  %-46s %8.1f   (min %.1f, max %.1f)\n", key.c_str(), Median(v), *std::min_element(v.begin(), v.end()),
                    *std::max_element(v.begin(), v.end()));
    }
    // The rows of the performance table (bench/perf_table.sh).
    for (const char* key : {"first presented frame (since start)", "first loading-screen frame (since start)",
                            "first menu frame that takes presses (total)", "longest start-up frame"})
        if (values.count(key))
            std::printf("table: start-up, %s (%s%s)\t%.2f\tms\n", key, driver.c_str(), paced ? ", paced" : "",
                        Median(values[key]));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    if (argc > 2 && std::string(argv[1]) == "--child") return Child(argv[2], false);
    if (argc > 2 && std::string(argv[1]) == "--paced-child") return Child(argv[2], true);
    const bool x11Only = argc > 1 && std::string(argv[1]) == "--x11";
    const int runsArg = x11Only ? 2 : 1;
    const int runs = argc > runsArg ? std::max(1, std::atoi(argv[runsArg])) : 7;
    const fs::path dir = fs::temp_directory_path() / ("kf-bench-startup-" + std::to_string(getpid()));
    fs::create_directories(dir);
    if (!x11Only) {
        for (bool headless : {true, false}) {
            const fs::path data = dir / (headless ? "headless" : "sdl");
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            const double first = TimeToMenu(headless, data);
            std::vector<double> later;
            for (int i = 0; i < runs; ++i) later.push_back(TimeToMenu(headless, data));
            std::printf("%-36s first start %7.1f ms, later starts median %7.1f ms (min %.1f, max %.1f) over %d runs\n",
                        headless ? "game binary to menu, headless" : "game binary to menu, SDL offscreen", first, Median(later),
                        *std::min_element(later.begin(), later.end()), *std::max_element(later.begin(), later.end()), runs);
        }
        Table(self, "offscreen", runs, dir);
        Table(self, "offscreen", runs, dir, true);
    }
    if (std::getenv("DISPLAY")) {
        Table(self, "x11", runs, dir);
        Table(self, "x11", runs, dir, true);
    } else if (!x11Only) {
        const std::string text = RunChild({"xvfb-run", "-a", self, "--x11", std::to_string(runs)}, {}, true);
        if (text.empty()) std::printf("x11: xvfb-run did not run (apt-get install xvfb xauth)\n");
        std::fputs(text.c_str(), stdout);
    }
    fs::remove_all(dir);
    return 0;
}
