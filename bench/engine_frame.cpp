// The engine's frame cost on the headless backend: a synthetic scene (500 objects, 200 running tweens, 20 routines,
// 50 colliders) and a mid-game frame of the real game, each with the heap allocations per frame.
//
// Allocations are counted by the replaced global operator new below, on the main thread only and only inside the
// timed loops. Instructions per frame, stable on a loaded machine (one command line):
//   valgrind --tool=callgrind --toggle-collect='*MeasuredFrame*' --callgrind-out-file=/tmp/kf.cg
//       build/release/bench/kf_bench_engine_frame --benchmark_filter=MidGameFrame
//   callgrind_annotate /tmp/kf.cg | head -20    # total Ir / 3000 frames = instructions per frame
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>

#include "app/Game.h"
#include "bench/BenchAssets.h"
#include "catalogue/DataManager.h"
#include "gameplay/GamePlayManager.h"
#include "gameplay/SpawnNode.h"
#include "platform/AppServices.h"
#include "platform/Base64.h"
#include "platform/Engine.h"
#include "platform/Json.h"
#include "platform/Physics2D.h"
#include "platform/ProgressStore.h"
#include "platform/Tween.h"
#include "platform/UI.h"
#include "platform/headless/HeadlessAudio.h"
#include "shell/Loader.h"

namespace {
thread_local bool countAllocations = false;
thread_local long allocations = 0;

void* Allocate(std::size_t n) {
    if (countAllocations) ++allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* AllocateAligned(std::size_t n, std::align_val_t a) {
    if (countAllocations) ++allocations;
    const auto align = static_cast<std::size_t>(a);
    if (void* p = std::aligned_alloc(align, (n + align - 1) / align * align)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try { return Allocate(n); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try { return Allocate(n); } catch (...) { return nullptr; }
}
void* operator new(std::size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

using namespace kf;

// The one call the callgrind command above collects: a frame of a timed loop, never a set-up frame.
[[gnu::noinline]] void MeasuredFrame(Engine& engine) { engine.Step(1.f / 60.f); }

struct AllocationScope {
    AllocationScope() { allocations = 0; countAllocations = true; }
    ~AllocationScope() { countAllocations = false; }
    [[nodiscard]] long Count() const { return allocations; }
};

class Spinner : public Component {
protected:
    void Update() override { gameObject->localRotation += 1.f; }
};

class Pulse : public Component {
public:
    int beats = 0;
    Routine Beat() {
        for (;;) {
            co_await Seconds(0.1f);
            ++beats;
            co_await NextFrame();
        }
    }
};

void EngineFrame(benchmark::State& state) {
    MemoryStore store;
    HeadlessAudio audio;
    AppServices app;
    EngineServices s;
    s.store = &store;
    s.audio = &audio;
    s.app = &app;
    Engine engine(s);
    GameObject* canvas = engine.CreateRoot("Canvas");
    canvas->AddComponent<Canvas>();
    std::vector<GameObject*> objects;
    for (int i = 0; i < 500; ++i) {
        GameObject* parent = i < 50 ? canvas : objects[static_cast<size_t>(i % 50)];
        GameObject* o = parent->AddChild(std::string("O").append(std::to_string(i)));
        o->isUI = true;
        o->SetSize({40, 40});
        o->localPosition = {static_cast<float>(i % 18) * 40 - 360, static_cast<float>(i / 18) * 40 - 600};
        o->AddComponent<Image>();
        if (i % 5 == 0) o->AddComponent<Spinner>();
        if (i % 10 == 0) o->AddComponent<BoxCollider2D>()->size = {40, 40};
        objects.push_back(o);
    }
    for (int i = 0; i < 200; ++i) {
        GameObject* o = objects[static_cast<size_t>(i * 2)];
        switch (i % 4) {
            case 0: Tweens::MoveY(o, o->localPosition.y + 100, 1.f).SetLoops(-1, LoopType::Yoyo); break;
            case 1: Tweens::Fade(o->GetComponent<Image>(), 0.f, 0.7f).SetLoops(-1, LoopType::Yoyo); break;
            case 2: Tweens::Scale(o, 1.3f, 0.5f).SetLoops(-1, LoopType::Restart).SetEase(Ease::OutBack); break;
            default: Tweens::Rotate(o, 360.f, 2.f).SetLoops(-1, LoopType::Incremental).SetEase(Ease::Linear); break;
        }
    }
    for (int i = 0; i < 20; ++i) {
        auto* p = objects[static_cast<size_t>(i * 25 + 1)]->AddComponent<Pulse>();
        p->StartRoutine(p->Beat());
    }
    for (int i = 0; i < 120; ++i) engine.Step(1.f / 60.f);   // every buffer at its steady size
    long counted = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        AllocationScope scope;
        MeasuredFrame(engine);
        counted += scope.Count();
        ++frames;
    }
    state.counters["tweens"] = static_cast<double>(engine.tweens().ActiveCount());
    state.counters["routines"] = static_cast<double>(engine.RoutineCount());
    state.counters["allocs/frame"] = frames ? static_cast<double>(counted) / static_cast<double>(frames) : 0;
}
BENCHMARK(EngineFrame)->Unit(benchmark::kMicrosecond);


using Game = kf::bench::HeadlessBenchGame;

void MidGameFrame(benchmark::State& state) {
    const auto assets = kf::bench::OneSongAssets(kf::bench::MixedChart(180));
    {
        Game game(assets);
        game.Frames(600);   // ten seconds into the song
        long counted = 0;
        int64_t frames = 0;
        for (auto _ : state) {
            AllocationScope scope;
            MeasuredFrame(*game.engine);
            counted += scope.Count();
            ++frames;
            if (!SpawnNode::instance->isRunNotes) state.SkipWithError("the game stopped");
        }
        state.counters["allocs/frame"] = frames ? static_cast<double>(counted) / static_cast<double>(frames) : 0;
    }
    std::filesystem::remove_all(assets);
}
// Fifty seconds of play: well inside the song, which would end (and stop the field) after three minutes.
BENCHMARK(MidGameFrame)->Unit(benchmark::kNanosecond)->Iterations(3000);

}  // namespace

BENCHMARK_MAIN();
