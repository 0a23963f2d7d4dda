// A frame with 2,000 live particles: the engine's step on the headless backend (simulation and emission), and the
// draw through SDL's software renderer on the offscreen driver at 450 x 800.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "platform/AppServices.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Particles.h"
#include "platform/ProgressStore.h"
#include "platform/Random.h"
#include "platform/UI.h"
#include "platform/headless/HeadlessAudio.h"
#if __has_include(<SDL.h>)
#include <SDL.h>
#include <SDL_image.h>

#include "platform/sdl/SdlWindow.h"
// Set when the SDL header is found; without it only HeadlessFrame is built, and main starts no
// video.
#define KF_BENCH_SDL 1
#endif

namespace {

constexpr size_t kLive = 2000;

// A canvas with one system that keeps 2,000 sparkles alive: 1,000 a second for 2 s each, falling and turning.
struct ParticleScene {
    // The engine is handed pointers to these three services, so it is declared after them and is
    // destroyed first.
    kf::MemoryStore store;
    kf::HeadlessAudio audio;
    kf::AppServices app;
    std::unique_ptr<kf::Engine> engine;
    kf::ParticleSystem* ps = nullptr;
    // The 150 warm-up steps are 2.5 s of game time, longer than the 2 s a sparkle lives, so births
    // and deaths already balance when timing starts.
    explicit ParticleScene(kf::Vector2 screen) {
        // Seeded before the scene is built, so draws from kf::Random repeat from run to run.
        kf::Random::Seed(5);
        kf::EngineServices s;
        s.assets = KF_ASSETS_DIR;
        s.store = &store;
        s.audio = &audio;
        s.app = &app;
        s.screenSize = screen;
        s.safeArea = {0, 0, screen.x, screen.y};
        engine = std::make_unique<kf::Engine>(s);
        kf::GameObject* canvas = engine->CreateRoot("Canvas");
        canvas->AddComponent<kf::Canvas>()->matchWidthOrHeight = 1;
        kf::GameObject* o = canvas->AddChild("Effect", false);
        o->isUI = true;
        o->SetSize({0, 0});
        o->localPosition = {0, 500};
        ps = o->AddComponent<kf::ParticleSystem>();
        ps->rateOverTime = 1000;
        ps->startLifetime = 2.f;
        // Rate times lifetime, 1000 x 2, comes to exactly this cap; raising either alone would not
        // add live particles.
        ps->maxParticles = kLive;
        ps->startSpeed = {50.f, 250.f};
        ps->directionDegrees = -90;
        ps->spreadDegrees = 120;
        ps->shapeRadius = 300;
        ps->gravity = 200;
        ps->startSize = {20.f, 40.f};
        ps->angularVelocity = {-180.f, 180.f};
        ps->sizeOverLife = {1.f, 0.4f};
        // White and opaque for the first 1.6 s of the 2 s life, then faded out over the last 0.4
        // s.
        ps->colorOverLife = {{0.f, kf::Color::White()}, {0.8f, kf::Color::White()}, {1.f, kf::Color::White().WithAlpha(0)}};
        ps->sprite = engine->sprites.Get("effects/sparkle");
        o->SetActive(true);
        // Until the system is full.
        for (int i = 0; i < 150; ++i) engine->Step(1.f / 60.f);
    }
};

void HeadlessFrame(benchmark::State& state) {
    ParticleScene scene({1080, 1920});
    for (auto _ : state) scene.engine->Step(1.f / 60.f);
    // Read after the loop, to show the load the times belong to.
    state.counters["live"] = static_cast<double>(scene.ps->particleCount());
}
BENCHMARK(HeadlessFrame)->Unit(benchmark::kMicrosecond);

#ifdef KF_BENCH_SDL
struct SdlScene {
    std::unique_ptr<kf::SdlWindow> window;
    std::unique_ptr<ParticleScene> scene;
    SdlScene() {
        kf::SdlWindowOptions o;
        o.width = 450;
        o.height = 800;
        o.software = true;
        o.hidden = true;
        window = std::make_unique<kf::SdlWindow>(o);
        window->Scene().SetPartialRedraw(false);   // the draw timed whole, as every frame of particles changes most of it
        // The window comes first because its viewport size becomes the scene's screen size.
        scene = std::make_unique<ParticleScene>(window->ViewportSize());
        window->Render(*scene->engine);   // the sheet loaded
    }
    // The scene goes before the window that drew it, the order in which the members would be
    // destroyed anyway.
    ~SdlScene() {
        scene.reset();
        window.reset();
    }
};

// No step runs in the loop, so the same still particles are drawn each time and simulation stays
// out of the figure.
void SoftwareDraw(benchmark::State& state) {
    SdlScene s;
    if (!s.window->Ok()) {
        state.SkipWithError(s.window->Error().c_str());
        return;
    }
    for (auto _ : state) {
        s.window->Render(*s.scene->engine);
        // SDL may queue draw commands; the flush makes each iteration pay for its own rasterising,
        // as nothing is presented here.
        SDL_RenderFlush(s.window->Renderer());
    }
    state.counters["live"] = static_cast<double>(s.scene->ps->particleCount());
    state.counters["triangles"] = static_cast<double>(s.window->Scene().LastTriangles());
    state.counters["batches"] = static_cast<double>(s.window->Scene().LastBatches());
}
BENCHMARK(SoftwareDraw)->Unit(benchmark::kMicrosecond);

// The whole frame: step, draw and present.
void SoftwareFrame(benchmark::State& state) {
    SdlScene s;
    if (!s.window->Ok()) {
        state.SkipWithError(s.window->Error().c_str());
        return;
    }
    for (auto _ : state) {
        s.scene->engine->Step(1.f / 60.f);
        s.window->Render(*s.scene->engine);
        // Presenting also carries out the queued draw commands, so this loop needs no flush of its
        // own.
        s.window->Present();
    }
    state.counters["live"] = static_cast<double>(s.scene->ps->particleCount());
}
BENCHMARK(SoftwareFrame)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

// Written out in place of BENCHMARK_MAIN because SDL must be up before a benchmark opens a window
// and shut down after the last one.
int main(int argc, char** argv) {
    kf::Log::SetEcho(false);
#ifdef KF_BENCH_SDL
    // SDL reads the variable during SDL_Init, so it is set first; the 1 overrides a driver already
    // chosen in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    IMG_Init(IMG_INIT_PNG);
#endif
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
#ifdef KF_BENCH_SDL
    IMG_Quit();
    SDL_Quit();
#endif
    return 0;
}
