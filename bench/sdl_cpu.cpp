// What the game costs the battery: the CPU time of this process (every thread: the frame loop, the sound device's,
// the decoders'), read from /proc/self/stat over a stretch of wall time in a real window through the windowed frame
// loop, idle on the menu and playing a song autoplayed, as a share of one core; with the steps and pictures a second.
// The window system's own process is not counted. The song is the first level's, a made-up chart long enough for the
// stretch, under the shipped catalogue, pictures and sounds. Run in a window, by hand:
//   xvfb-run -a -s "-screen 0 1200x2000x24" build/release/bench/kf_bench_sdl_cpu [SECONDS] [WxH]   (60, 1080x1920)
// Prints "table:" rows for bench/perf_table.sh.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "SdlBenchGame.h"
#include "SdlGameHarness.h"
#include "bench/BenchAssets.h"
#include "gameplay/SpawnNode.h"
#include "platform/Log.h"

namespace {

using namespace kf;

double Now() { return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(SDL_GetPerformanceFrequency()); }

struct Stretch {
    double cpuShare = 0, steps = 0, pictures = 0, seconds = 0;
    bool songRan = true;   // for a song: it played to the stretch's end
};

// The loop for `seconds` after a settling second, the CPU time over it against the wall time.
Stretch Measure(bench::WindowedGame& game, double seconds, bool song) {
    Stretch s;
    const double settle = Now() + 1;
    while (Now() < settle && game.loop->Iterate()) {
    }
    const uint64_t steps0 = game.loop->Steps(), renders0 = game.loop->Renders();
    const double cpu0 = bench::ProcessCpuSeconds(), t0 = Now();
    while (Now() - t0 < seconds && game.loop->Iterate())
        if (song && !(SpawnNode::instance && SpawnNode::instance->isRunNotes)) s.songRan = false;
    s.seconds = Now() - t0;
    s.cpuShare = (bench::ProcessCpuSeconds() - cpu0) / s.seconds;
    s.steps = static_cast<double>(game.loop->Steps() - steps0) / s.seconds;
    s.pictures = static_cast<double>(game.loop->Renders() - renders0) / s.seconds;
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 60;
    SDL_Point size{1080, 1920};
    if (argc > 2 && std::sscanf(argv[2], "%dx%d", &size.x, &size.y) != 2) {
        std::fprintf(stderr, "usage: kf_bench_sdl_cpu [SECONDS] [WxH]\n");
        return 2;
    }
    Log::SetEcho(false);
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "no video: %s\n", SDL_GetError());
        return 1;
    }
    IMG_Init(IMG_INIT_PNG);
    const auto assets = bench::ShippedLevelsShortSongs(static_cast<int>(seconds) + 20);
    int status = 0;
    {
        bench::WindowedGame game(assets, RuntimePlatform::Android, size);
        if (!game.Ok() || !game.Script({"ads fill=0", "waitfor ButtonPlaying", "wait 1"})) {
            std::fprintf(stderr, "the game did not reach the menu\n");
            status = 1;
        } else {
            const char* driver = SDL_GetCurrentVideoDriver();
            std::printf("video %s, renderer %s, window %dx%d, %.0f s a stretch\n", driver, game.window->RendererName().c_str(),
                        size.x, size.y, seconds);
            const Stretch idle = Measure(game, seconds, false);
            std::printf("idle on the menu: %.1f %% of a core, %.0f steps and %.1f pictures a second\n", 100 * idle.cpuShare,
                        idle.steps, idle.pictures);
            std::printf("table: CPU idle on the menu %dx%d\t%.2f\t%% of a core\n", size.x, size.y, 100 * idle.cpuShare);
            std::printf("table: steps a second idle on the menu\t%.0f\t/s\n", idle.steps);
            if (!game.ToTheSong() || !game.Script({"autoplay on", "wait 4"})) {
                std::fprintf(stderr, "the game did not reach the song\n");
                status = 1;
            } else {
                const Stretch play = Measure(game, seconds, true);
                std::printf("playing a song%s: %.1f %% of a core, %.0f steps and %.1f pictures a second\n",
                            play.songRan ? "" : " (it stopped before the end)", 100 * play.cpuShare, play.steps, play.pictures);
                std::printf("table: CPU playing a song %dx%d\t%.2f\t%% of a core\n", size.x, size.y, 100 * play.cpuShare);
                std::printf("table: pictures a second playing a song\t%.1f\t/s\n", play.pictures);
                if (!play.songRan) status = 1;
            }
        }
    }
    std::filesystem::remove_all(assets);
    IMG_Quit();
    SDL_Quit();
    return status;
}
