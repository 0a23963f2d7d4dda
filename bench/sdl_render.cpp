// Time to draw frames through SDL's software renderer on the offscreen video driver: the test scene at the default
// 450 x 800 window and at a 1080 x 1920 phone-sized one, and the game in mid-song at 1080 x 1920 with the split of
// its frame (sky, tiles, UI, text, present), its overdraw, the memory its pre-scaled copies hold, and the same frames
// drawn without the renderer's fast paths.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "app/Game.h"
#include "tests/support/TestScene.h"
#include "bench/BenchAssets.h"
#include "catalogue/DataManager.h"
#include "gameplay/GamePlayManager.h"
#include "gameplay/SpawnNode.h"
#include "platform/Base64.h"
#include "platform/Engine.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/ProgressStore.h"
#include "platform/headless/HeadlessAudio.h"
#include "platform/sdl/SdlWindow.h"
#include "shell/Loader.h"

namespace {

std::unique_ptr<kf::SdlWindow> HiddenWindow(int w, int h) {
    kf::SdlWindowOptions o;
    o.width = w;
    o.height = h;
    o.software = true;
    o.hidden = true;
    auto window = std::make_unique<kf::SdlWindow>(o);
    // Frames are timed whole: a scene drawn again unchanged would otherwise draw nothing.
    if (window->Ok()) window->Scene().SetPartialRedraw(false);
    return window;
}

struct Scene {
    kf::MemoryStore store;
    kf::HeadlessAudio audio;
    kf::AppServices app;
    std::unique_ptr<kf::SdlWindow> window;
    std::unique_ptr<kf::Engine> engine;
    Scene(int w, int h) {
        window = HiddenWindow(w, h);
        kf::EngineServices s;
        s.store = &store;
        s.audio = &audio;
        s.app = &app;
        s.screenSize = window->ViewportSize();
        s.safeArea = {0, 0, s.screenSize.x, s.screenSize.y};
        engine = std::make_unique<kf::Engine>(s);
        kf::BuildTestScene(*engine);
        for (int i = 0; i < 10; ++i) {   // sheets, glyphs and layouts loaded
            engine->Step(1.f / 60.f);
            window->Render(*engine);
        }
    }
    ~Scene() {
        engine.reset();
        window.reset();
    }
};

void DrawTestScene(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!scene.window->Ok()) {
        state.SkipWithError(scene.window->Error().c_str());
        return;
    }
    for (auto _ : state) {
        scene.window->Render(*scene.engine);
        SDL_RenderFlush(scene.window->Renderer());
    }
    state.counters["triangles"] = static_cast<double>(scene.window->Scene().LastTriangles());
}
BENCHMARK(DrawTestScene)->Args({450, 800})->Args({1080, 1920})->Unit(benchmark::kMicrosecond);

// A whole frame as the game runs it: the engine's step (the list flinging), the draw and the present.
void StepDrawPresent(benchmark::State& state) {
    Scene scene(450, 800);
    for (auto _ : state) {
        scene.engine->Step(1.f / 60.f);
        scene.window->Render(*scene.engine);
        scene.window->Present();
    }
}
BENCHMARK(StepDrawPresent)->Unit(benchmark::kMicrosecond);

// --- the game in mid-song ---

using namespace kf;


enum Part { kSky, kTiles, kUi, kText, kPartCount };
const char* const kPartNames[kPartCount] = {"sky", "tiles", "UI", "text"};

bool Under(const GameObject& o, std::string_view name) {
    for (const GameObject* p = &o; p; p = p->Parent())
        if (p->name == name) return true;
    return false;
}

struct MidGame {
    std::filesystem::path assets = kf::bench::OneSongAssets(kf::bench::MixedChart(180));
    MemoryStore store;
    HeadlessAudio audio;
    AppServices app;
    std::unique_ptr<SdlWindow> window = HiddenWindow(1080, 1920);
    std::unique_ptr<Engine> engine;
    GameSession session;
    MidGame() {
        EngineServices s;
        s.assets = assets;
        s.store = &store;
        s.audio = &audio;
        s.app = &app;
        s.screenSize = window->ViewportSize();
        s.safeArea = {0, 0, s.screenSize.x, s.screenSize.y};
        engine = std::make_unique<Engine>(s);
        engine->input.platform = RuntimePlatform::Android;
        AppOptions options;
        options.ads = "fill=0,latency=0.05";
        session = BuildGame(*engine, options);
        for (int i = 0; i < 60 * 15 && !Loader::instance; ++i) Frames(1);
        for (int i = 0; i < 60 * 15 && engine->Find("LOADOPEN"); ++i) Frames(1);
        Frames(40);
        if (Loader::instance) Loader::instance->LoadToPlay();
        Frames(40);
        DataManager::instance->isModeOriginal = true;
        engine->Find("ModeGame")->SetActive(false);
        GamePlayManager::instance->START_GAMEPLAY();
        session.autoplay(true);
        Frames(150 + 600);   // ten seconds into the song
    }
    ~MidGame() {
        engine.reset();
        window.reset();
        std::filesystem::remove_all(assets);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine->Step(1.f / 60.f);
    }
};

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

// Frames of the running song, each one step of 1/60 s on, after a second drawn untimed: the draw and the present
// timed, then the next frames' split, part by part (SDL made to finish each part, so the split adds up to a little
// more than the frame).
void MidGameFrame1080(benchmark::State& state) {
    const bool fast = state.range(0) != 0;
    MidGame game;
    SdlRenderer& renderer = game.window->Scene();
    renderer.SetFastPaths(fast);
    if (!SpawnNode::instance || !SpawnNode::instance->isRunNotes) {
        state.SkipWithError("the song is not running");
        return;
    }
    // A second of play drawn first: the sheets' first draws and the first copies of the pictures on screen are
    // start-up, not the running song's frames.
    for (int i = 0; i < 60; ++i) {
        game.Frames(1);
        game.window->Render(*game.engine);
        game.window->Present();
    }
    using Clock = std::chrono::steady_clock;
    std::vector<double> frames;
    double present = 0;
    for (auto _ : state) {
        state.PauseTiming();
        game.Frames(1);
        state.ResumeTiming();
        const auto t0 = Clock::now();
        game.window->Render(*game.engine);
        SDL_RenderFlush(game.window->Renderer());
        const auto t1 = Clock::now();
        game.window->Present();
        const auto t2 = Clock::now();
        frames.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
        present += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    if (!SpawnNode::instance->isRunNotes) state.SkipWithError("the game stopped");
    const double n = static_cast<double>(frames.size());
    state.counters["median_ms"] = Percentile(frames, 0.5);
    state.counters["p99_ms"] = Percentile(frames, 0.99);
    state.counters["present_ms"] = present / n;
    state.counters["overdraw"] = renderer.LastOverdraw();
    state.counters["batches"] = static_cast<double>(renderer.LastBatches());
    state.counters["copies_MB"] = static_cast<double>(renderer.ScaledBytes()) / 1048576.0;

    SdlRenderer::Profile profile;
    profile.partOf = [](const GameObject& o) {
        if (Under(o, "BGController")) return kSky;
        if (Under(o, "SpawnNode")) return kTiles;
        return kUi;
    };
    profile.textPart = kText;
    profile.seconds.assign(kPartCount, 0);
    renderer.SetProfile(&profile);
    constexpr int kSplitFrames = 120;
    for (int i = 0; i < kSplitFrames; ++i) {
        game.Frames(1);
        game.window->Render(*game.engine);
    }
    renderer.SetProfile(nullptr);
    for (int p = 0; p < kPartCount; ++p)
        state.counters[std::string(kPartNames[p]) + "_ms"] = profile.seconds[static_cast<size_t>(p)] * 1000 / kSplitFrames;
    state.counters["clear_ms"] = profile.clearSeconds * 1000 / kSplitFrames;
}
BENCHMARK(MidGameFrame1080)->ArgName("fast")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // The offscreen driver's own window pixels, not a texture on a second renderer that a present would upload:
    // the present is then what the software renderer costs, not the driver's emulation of a window.
    if (!getenv("SDL_FRAMEBUFFER_ACCELERATION")) setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    kf::Log::SetEcho(false);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    IMG_Init(IMG_INIT_PNG);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    IMG_Quit();
    SDL_Quit();
    return 0;
}
