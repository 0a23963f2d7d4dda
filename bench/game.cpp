// The game itself on the headless backend: the CPU cost of one frame in mid-game, and a whole three-minute song
// autoplayed from the mode choice to its end.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/Game.h"
#include "bench/BenchAssets.h"
#include "catalogue/DataManager.h"
#include "gameplay/GamePlayManager.h"
#include "gameplay/SpawnNode.h"
#include "platform/Base64.h"
#include "platform/Engine.h"
#include "platform/Json.h"
#include "platform/headless/HeadlessAudio.h"
#include "shell/Loader.h"

namespace {

using namespace kf;


using Game = kf::bench::HeadlessBenchGame;

void MidGameFrame(benchmark::State& state) {
    const auto assets = kf::bench::OneSongAssets(kf::bench::MixedChart(180));
    Game game(assets);
    game.Frames(600);   // ten seconds into the song
    for (auto _ : state) {
        game.engine->Step(1.f / 60.f);
        if (!SpawnNode::instance->isRunNotes) state.SkipWithError("the game stopped");
    }
    std::filesystem::remove_all(assets);
}
// Fifty seconds of play: well inside the song, which would end (and stop the field) after three minutes.
BENCHMARK(MidGameFrame)->Unit(benchmark::kMicrosecond)->Iterations(3000);

void WholeSongAutoplayed(benchmark::State& state) {
    const auto assets = kf::bench::OneSongAssets(kf::bench::MixedChart(180));
    for (auto _ : state) {
        Game game(assets);
        int frames = 0;
        while (SpawnNode::instance->isRunNotes && frames < 60 * 240) {
            game.engine->Step(1.f / 60.f);
            ++frames;
        }
        state.counters["frames"] = frames;
        state.counters["tiles"] = SpawnNode::instance->countTap;
        state.counters["stars"] = SpawnNode::instance->iStar;
    }
    std::filesystem::remove_all(assets);
}
BENCHMARK(WholeSongAutoplayed)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
