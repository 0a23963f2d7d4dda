// The game itself on the headless backend: the CPU cost of one frame in mid-game, and a whole three-minute song
// autoplayed from the mode choice to its end.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/Game.h"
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

// A song of `seconds` at two and a half tiles a second: plain tiles, long tiles and doubles in turn.
std::filesystem::path MakeAssets(int seconds) {
    char tmpl[] = "/tmp/keyfall-bench-XXXXXX";
    std::filesystem::path root = mkdtemp(tmpl);
    for (const char* d : {"sprites", "sfx", "SoundNotes", "music"})
        std::filesystem::create_directory_symlink(std::filesystem::path(KF_ASSETS_DIR) / d, root / d);
    std::filesystem::create_directories(root / "metadata");
    Json chart{{"bpm", 120}, {"tickPerTile", 480}, {"author", "bench"}, {"tiles", Json::array()}};
    int tick = 0;
    for (int i = 0; tick < seconds * 2.5 * 480; ++i) {
        const bool isLong = i % 7 == 3;
        Json notes = Json::array({{{"id", 48 + i % 36}, {"appear", 0}}});
        if (i % 5 == 2) notes.push_back({{"id", 52 + i % 30}, {"appear", tick + 120}});   // a double
        chart["tiles"].push_back({{"start", tick}, {"duration", isLong ? 960 : 480}, {"notes", notes}});
        tick += isLong ? 960 : 480;
    }
    std::ofstream(root / "metadata" / "Bench-Song") << Base64Encode(chart.dump());
    std::ofstream(root / "catalogue.json")
        << R"({"Level":[{"id":1,"name":"Song","singer":"Bench","status":0,"rank":1,"price":300}]})";
    return root;
}

struct Game {
    explicit Game(const std::filesystem::path& assets) {
        EngineServices s;
        s.assets = assets;
        s.store = &store;
        s.audio = &audio;
        s.app = &app;
        engine = std::make_unique<Engine>(s);
        engine->input.platform = RuntimePlatform::Android;
        AppOptions options;
        options.ads = "fill=0,latency=0.05";   // no ad covers a screen
        session = BuildGame(*engine, options);
        // Through the start-up to the menu, then the play screen of the selected level.
        for (int i = 0; i < 60 * 15 && !Loader::instance; ++i) Frames(1);
        for (int i = 0; i < 60 * 15 && engine->Find("LOADOPEN"); ++i) Frames(1);
        Frames(40);
        if (Loader::instance) Loader::instance->LoadToPlay();
        Frames(40);
        // Original mode, as the mode choice's button does, then the bot plays.
        DataManager::instance->isModeOriginal = true;
        engine->Find("ModeGame")->SetActive(false);
        GamePlayStart();
        session.autoplay(true);
    }
    void GamePlayStart();
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine->Step(1.f / 60.f);
    }
    MemoryStore store;
    HeadlessAudio audio;
    AppServices app;
    std::unique_ptr<Engine> engine;
    GameSession session;
};

void Game::GamePlayStart() {
    GamePlayManager::instance->START_GAMEPLAY();
    Frames(150);
}

void MidGameFrame(benchmark::State& state) {
    const auto assets = MakeAssets(180);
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
    const auto assets = MakeAssets(180);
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
