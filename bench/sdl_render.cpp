// Time to draw one frame of the test scene through SDL's software renderer on the offscreen video driver, at the
// default 450 x 800 window and at a 1080 x 1920 phone-sized one.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>

#include "app/TestScene.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/ProgressStore.h"
#include "platform/headless/HeadlessAudio.h"
#include "platform/sdl/SdlWindow.h"

namespace {

struct Scene {
    kf::MemoryStore store;
    kf::HeadlessAudio audio;
    kf::AppServices app;
    std::unique_ptr<kf::SdlWindow> window;
    std::unique_ptr<kf::Engine> engine;
    Scene(int w, int h) {
        kf::SdlWindowOptions o;
        o.width = w;
        o.height = h;
        o.software = true;
        o.hidden = true;
        window = std::make_unique<kf::SdlWindow>(o);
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

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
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
