// Every screen in a window of the asked size through the windowed frame loop: the menu idle, the mode choice, a song
// autoplayed, its results, the menu after Home, the shop, the settings. Each screen is reached on the script's clock
// and then shown for a stretch of wall time, over which the bench takes the pictures a second, the intervals from one
// present to the next (median, p99, the longest, how many over 20 ms), the CPU time of the process per picture, the
// share of each picture drawn again, and the resident memory (and its peak). The song is the first level's, a
// made-up chart of 25 s under the shipped catalogue, pictures and sounds. On SDL's offscreen driver (the software
// renderer) unless the environment says otherwise; by hand:
//   build/release/bench/kf_bench_sdl_screens [WxH] [SECONDS] [SCREEN]   (2160x3840, 3 s a screen)
// With SCREEN (the start of a screen's name: "results"), only that screen is shown for the stretch and reported; the
// others are passed through as soon as their script lines are done (for profiling one screen).
// Prints "table:" rows for bench/perf_table.sh.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "SdlBenchGame.h"
#include "SdlGameHarness.h"
#include "bench/BenchAssets.h"
#include "gameplay/SpawnNode.h"
#include "platform/Log.h"

namespace {

using namespace kf;

double Now() { return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(SDL_GetPerformanceFrequency()); }

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

struct Shown {
    std::string screen;
    double pictures = 0, median = 0, p99 = 0, longest = 0, cpuPerPicture = 0, rss = 0;
    double redrawn = 0;   // the mean share of the viewport each picture drew again
    int over20 = 0;
};

Shown Show(bench::WindowedGame& game, const std::string& screen, double seconds) {
    Shown s;
    s.screen = screen;
    std::vector<double> presents;
    double redrawn = 0;
    game.loop->onPresent = [&](double t) {
        presents.push_back(t);
        redrawn += game.window->Scene().LastRedrawn();
    };
    const double cpu0 = bench::ProcessCpuSeconds(), t0 = Now();
    while (Now() - t0 < seconds && game.loop->Iterate()) {
    }
    const double cpu = bench::ProcessCpuSeconds() - cpu0, wall = Now() - t0;
    game.loop->onPresent = nullptr;
    std::vector<double> gaps;
    for (size_t i = 1; i < presents.size(); ++i) gaps.push_back((presents[i] - presents[i - 1]) * 1000);
    s.pictures = static_cast<double>(presents.size()) / wall;
    s.median = Percentile(gaps, 0.5);
    s.p99 = Percentile(gaps, 0.99);
    s.longest = Percentile(gaps, 1);
    s.over20 = static_cast<int>(std::count_if(gaps.begin(), gaps.end(), [](double g) { return g > 20; }));
    s.cpuPerPicture = presents.empty() ? 0 : 1000 * cpu / static_cast<double>(presents.size());
    s.redrawn = presents.empty() ? 0 : redrawn / static_cast<double>(presents.size());
    s.rss = bench::ReadRss().now;
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    SDL_Point size{2160, 3840};
    if (argc > 1 && std::sscanf(argv[1], "%dx%d", &size.x, &size.y) != 2) {
        std::fprintf(stderr, "usage: kf_bench_sdl_screens [WxH] [SECONDS] [SCREEN]\n");
        return 2;
    }
    const double seconds = argc > 2 ? std::max(0.5, std::atof(argv[2])) : 3;
    const std::string only = argc > 3 ? argv[3] : "";
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    Log::SetEcho(false);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "no video: %s\n", SDL_GetError());
        return 1;
    }
    IMG_Init(IMG_INIT_PNG);
    const auto assets = bench::ShippedLevelsShortSongs(25);
    int status = 0;
    std::vector<Shown> shown;
    double peak = 0;
    {
        bench::WindowedGame game(assets, RuntimePlatform::Android, size);
        struct Screen {
            const char* name;
            std::initializer_list<const char*> lines;
        };
        const Screen screens[] = {
            {"menu, idle", {"ads fill=0", "waitfor ButtonPlaying", "wait 1"}},
            {"mode choice", {"click ButtonPlaying", "waitfor ButtonOriginal"}},
            {"song, autoplayed", {"click ButtonOriginal", "autoplay on", "wait 4"}},
            {"results", {"waitfor Home 600", "autoplay off", "wait 1"}},
            {"menu after Home", {"click Home", "waitfor ButtonLater", "click ButtonLater", "waitfor ButtonPlaying"}},
            {"shop", {"click ButtonMenuBottom1", "wait 1"}},
            {"settings", {"click ButtonMenuBottom2", "wait 1"}},
        };
        if (!game.Ok()) {
            std::fprintf(stderr, "no window: %s\n", SDL_GetError());
            status = 1;
        }
        for (const Screen& screen : screens) {
            if (status != 0 || !game.Script(screen.lines)) {
                status = 1;
                break;
            }
            if (only.empty() || std::string(screen.name).rfind(only, 0) == 0) shown.push_back(Show(game, screen.name, seconds));
        }
        peak = bench::ReadRss().peak;
        if (game.Ok())
            std::printf("video %s, renderer %s, window %dx%d, %.1f s a screen\n", SDL_GetCurrentVideoDriver(),
                        game.window->RendererName().c_str(), size.x, size.y, seconds);
    }
    for (const Shown& s : shown) {
        std::printf("  %-18s %5.1f pictures/s, interval median %5.2f ms, p99 %6.2f, max %6.2f, %3d over 20 ms; "
                    "CPU %6.2f ms a picture, %3.0f %% of it drawn again; resident %6.1f MB\n",
                    s.screen.c_str(), s.pictures, s.median, s.p99, s.longest, s.over20, s.cpuPerPicture, 100 * s.redrawn, s.rss);
        std::printf("table: pictures a second, %s %dx%d\t%.1f\t/s\n", s.screen.c_str(), size.x, size.y, s.pictures);
        std::printf("table: longest interval, %s %dx%d\t%.2f\tms\n", s.screen.c_str(), size.x, size.y, s.longest);
        std::printf("table: CPU a picture, %s %dx%d\t%.2f\tms\n", s.screen.c_str(), size.x, size.y, s.cpuPerPicture);
    }
    std::printf("table: peak resident memory, every screen %dx%d\t%.1f\tMB\n", size.x, size.y, peak);
    std::filesystem::remove_all(assets);
    IMG_Quit();
    SDL_Quit();
    return status;
}
