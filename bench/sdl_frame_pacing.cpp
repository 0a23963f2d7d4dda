// Frame pacing of a windowed run: the first shipped song autoplayed in Original mode through the windowed frame
// loop, and the time from one present to the next over the whole song: a histogram, the 99th percentile and the
// longest. Run in a real window, by hand:
//   xvfb-run -a build/release/bench/kf_bench_sdl_frame_pacing [FPS_CAP] [SECONDS]     (default 60, the whole song)
// Prints "table:" rows for bench/perf_table.sh.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "SdlBenchGame.h"
#include "gameplay/SpawnNode.h"
#include "platform/Log.h"

int main(int argc, char** argv) {
    using namespace kf;
    const int cap = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const double limit = argc > 2 ? std::max(1.0, std::atof(argv[2])) : 240;
    Log::SetEcho(false);
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "no video: %s\n", SDL_GetError());
        return 1;
    }
    IMG_Init(IMG_INIT_PNG);
    int status = 0;
    {
        bench::WindowedGame game({});
        if (!game.Ok() || !game.Script({"ads fill=0"}) || !game.ToTheSong() || !game.Script({"autoplay on"})) {
            std::fprintf(stderr, "the game did not reach the song\n");
            status = 1;
        } else {
            game.engine->app.targetFrameRate = cap;
            std::vector<double> presents, late, render;
            game.loop->onPresent = [&](double t) {
                presents.push_back(t);
                late.push_back(game.loop->LastLateness() * 1000);
                render.push_back(game.loop->Lead() * 1000);
            };
            // Until the song stops (a win, or a miss) or the limit (four minutes) has passed.
            const double start = SDL_GetPerformanceCounter() / static_cast<double>(SDL_GetPerformanceFrequency());
            double now = start;
            bool ran = false;
            while (now - start < limit && game.loop->Iterate()) {
                const bool running = SpawnNode::instance && SpawnNode::instance->isRunNotes;
                ran = ran || running;
                if (ran && !running) break;
                now = SDL_GetPerformanceCounter() / static_cast<double>(SDL_GetPerformanceFrequency());
            }
            std::vector<double> gaps;
            for (size_t i = 1; i < presents.size(); ++i) gaps.push_back((presents[i] - presents[i - 1]) * 1000);
            const double period = game.loop->RenderPeriod() * 1000;
            std::sort(gaps.begin(), gaps.end());
            if (gaps.empty()) {
                std::fprintf(stderr, "no frames\n");
                status = 1;
            } else {
                const double p99 = gaps[std::min(gaps.size() - 1, static_cast<size_t>(0.99 * static_cast<double>(gaps.size())))];
                const double median = gaps[gaps.size() / 2];
                std::printf("video %s, renderer %s, period %.2f ms (cap %d), %zu frames over %.1f s of song, %llu steps\n",
                            SDL_GetCurrentVideoDriver(), game.window->RendererName().c_str(), period, cap, gaps.size(),
                            (presents.back() - presents.front()), static_cast<unsigned long long>(game.loop->Steps()));
                // Bins of a tenth of the period, up to twice it; the last bin holds the rest.
                const int bins = 21;
                std::vector<size_t> hist(bins, 0);
                for (double g : gaps) hist[static_cast<size_t>(std::min<double>(bins - 1, std::floor(g / (period / 10))))]++;
                for (int b = 0; b < bins; ++b) {
                    if (!hist[static_cast<size_t>(b)]) continue;
                    const double lo = b * period / 10;
                    std::printf("  %6.2f%s ms %7zu %s\n", lo, b == bins - 1 ? "+     " : (" - " + std::to_string(lo + period / 10).substr(0, 5)).c_str(),
                                hist[static_cast<size_t>(b)],
                                std::string(static_cast<size_t>(std::ceil(60.0 * static_cast<double>(hist[static_cast<size_t>(b)]) / static_cast<double>(gaps.size()))), '#').c_str());
                }
                std::printf("median %.2f ms, p99 %.2f ms (%+.1f %% of the period), max %.2f ms (%.2f periods)\n", median, p99,
                            100 * (p99 - period) / period, gaps.back(), gaps.back() / period);
                std::printf("table: frame pacing of a song, p99 interval\t%.2f\tms\n", p99);
                std::printf("table: frame pacing of a song, longest interval\t%.2f\tms\n", gaps.back());
                std::printf("table: floor display period\t%.2f\tms\n", period);
                std::sort(late.begin(), late.end());
                std::sort(render.begin(), render.end());
                auto pct = [](const std::vector<double>& v, double q) { return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))]; };
                std::printf("drawing started late by: median %.2f ms, p99 %.2f ms; drawn ahead by: median %.2f ms, p99 %.2f ms, max %.2f ms\n",
                            pct(late, 0.5), pct(late, 0.99), pct(render, 0.5), pct(render, 0.99), render.back());
            }
        }
    }
    IMG_Quit();
    SDL_Quit();
    return status;
}
