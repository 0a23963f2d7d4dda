// The menu on the headless backend: a frame while the level list is dragged and flung through the whole catalogue
// (CPU time, and heap allocations per frame once the rows exist, counted by a replaced global operator new), over the
// shipped catalogue and over one of three thousand levels; and the way from the results' Home button to the menu's
// first frame. SQLite's own memory is not counted: only what goes through operator new.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>

#include "bench/BenchAssets.h"
#include "app/Game.h"
#include "menu/GameMenuManager.h"
#include "menu/ListLevelV2.h"
#include "platform/AppServices.h"
#include "platform/Base64.h"
#include "platform/Engine.h"
#include "platform/Json.h"
#include "platform/ProgressStore.h"
#include "platform/Script.h"
#include "platform/headless/HeadlessAudio.h"

namespace {
std::atomic<uint64_t> gAllocations{0};
// Out of line, so the compiler pairs every release with the replaced operator new rather than with malloc.
[[gnu::noinline]] void* Obtain(std::size_t n) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
[[gnu::noinline]] void Release(void* p) noexcept { std::free(p); }
}  // namespace

void* operator new(std::size_t n) {
    if (void* p = Obtain(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }

namespace {

using namespace kf;

// A catalogue of `levels` short songs in a temporary folder beside the shipped pictures and sounds.
std::filesystem::path MakeAssets(int levels) {
    std::filesystem::path root = kf::bench::BenchAssetFolder("keyfall-bench-menu");
    Json chart = kf::bench::BenchChart();
    for (int i = 0; i < 12; ++i) chart["tiles"].push_back({{"start", i * 480}, {"duration", 480}, {"notes", Json::array({{{"id", 60}, {"appear", 0}}})}});
    const std::string encoded = Base64Encode(chart.dump());
    const char* singers[] = {"Corvale", "Nimbrette", "Ostrand", "Lumaire"};
    Json catalogue{{"Level", Json::array()}};
    for (int i = 0; i < levels; ++i) {
        const std::string name = "Song number " + std::to_string(i + 1);
        catalogue["Level"].push_back({{"id", i + 1}, {"name", name}, {"singer", singers[i % 4]}, {"status", i % 4},
                                      {"rank", i + 1}, {"price", 50 + 10 * (i % 40)}});
        std::ofstream(root / "metadata" / (std::string(singers[i % 4]) + "-" + name)) << encoded;
    }
    std::ofstream(root / "catalogue.json") << catalogue.dump();
    return root;
}

// The game on the real progress store (SQLite, in a temporary folder), as a player's device runs it.
struct Game {
    explicit Game(const std::filesystem::path& assets) : store(StoreFile()) {
        EngineServices s;
        s.assets = assets;
        s.store = &store;
        s.audio = &audio;
        s.app = &app;
        engine = std::make_unique<Engine>(s);
        engine->input.platform = RuntimePlatform::Android;
        session = BuildGame(*engine, [] {
            AppOptions o;
            o.ads = "fill=0,latency=0.05";   // no ad covers the menu
            return o;
        }());
        for (int f = 0; f < 60 * 15 && !Pressable("ButtonPlaying"); ++f) Step();
    }
    void Step() { engine->Step(1.f / 60.f); }
    bool Pressable(const char* name) {
        GameObject* o = engine->Find(name, true);
        return o && PressReaches(*engine, *o);
    }
    Vector2 CentreOf(GameObject* o) const { return engine->camera.WorldToScreenPoint(o->WorldPosition()); }
    void Tap(const char* name) {
        const Vector2 at = CentreOf(engine->Find(name, true));
        engine->input.TouchDown(7, at);
        Step();
        engine->input.TouchUp(7);
        Step();
    }
    ~Game() {
        engine.reset();
        std::error_code ec;
        std::filesystem::remove_all(store.File().parent_path(), ec);
    }
    static std::filesystem::path StoreFile() {
        char tmpl[] = "/tmp/keyfall-bench-store-XXXXXX";
        return std::filesystem::path(mkdtemp(tmpl)) / "progress.db";
    }
    SqliteStore store;
    HeadlessAudio audio;
    AppServices app;
    std::unique_ptr<Engine> engine;
    GameSession session;
};

// A finger that keeps the list moving: a quick flick towards the far end whenever the list has come to rest, and
// back the other way once it reaches an end.
class Flicker {
public:
    Flicker(Game& g, ListLevelV2& list) : g_(g), list_(list), centre_(g.CentreOf(list.gameObject)) {}
    // Returns whether the finger went down for a new flick this frame.
    bool BeforeFrame() {
        if (step_ > 0) {
            if (step_ <= kMoves) {
                at_.y += towardsEnd_ ? -kStride : kStride;
                g_.engine->input.TouchMove(3, at_);
            } else {
                g_.engine->input.TouchUp(3);
                step_ = -1;
            }
            ++step_;
            return false;
        }
        if (list_.Velocity() != 0) return false;
        if (list_.ScrollPosition() >= list_.MaxScroll()) towardsEnd_ = false;
        if (list_.ScrollPosition() <= 0) towardsEnd_ = true;
        at_ = centre_ + Vector2{0, towardsEnd_ ? 300.f : -300.f};
        g_.engine->input.TouchDown(3, at_);
        step_ = 1;
        ++flicks_;
        return true;
    }
    [[nodiscard]] int Flicks() const { return flicks_; }
private:
    static constexpr int kMoves = 6;
    static constexpr float kStride = 100;
    Game& g_;
    ListLevelV2& list_;
    Vector2 centre_;
    Vector2 at_;
    int step_ = 0;
    int flicks_ = 0;
    bool towardsEnd_ = true;
};

void MenuFlingFrame(benchmark::State& state) {
    const int levels = static_cast<int>(state.range(0));
    const auto assets = levels > 0 ? MakeAssets(levels) : std::filesystem::path(KF_ASSETS_DIR);
    {
        Game g(assets);
        ListLevelV2* list = ListLevelV2::instance;
        if (!list || !g.Pressable("ButtonPlaying")) {
            state.SkipWithError("the menu never came up");
            return;
        }
        Flicker finger(g, *list);
        // Once through the catalogue and back before measuring: every row exists and every buffer has grown.
        for (int f = 0; f < 60 * 120 && finger.Flicks() < 4; ++f) {
            finger.BeforeFrame();
            g.Step();
        }
        const size_t rows = list->Rows().size();
        uint64_t frames = 0, allocations = 0, worst = 0, allocatingFrames = 0, pressFrames = 0, atPresses = 0;
        float travelled = 0, last = list->ScrollPosition();
        for (auto _ : state) {
            state.PauseTiming();
            const bool press = finger.BeforeFrame();
            const uint64_t before = gAllocations.load(std::memory_order_relaxed);
            state.ResumeTiming();
            g.Step();
            state.PauseTiming();
            const uint64_t n = gAllocations.load(std::memory_order_relaxed) - before;
            if (press) {
                // The event system keeps each new press in a map node: one allocation per finger down.
                ++pressFrames;
                atPresses += n;
            } else {
                allocations += n;
                worst = std::max(worst, n);
                allocatingFrames += n > 0;
            }
            ++frames;
            travelled += std::abs(list->ScrollPosition() - last);
            last = list->ScrollPosition();
            state.ResumeTiming();
        }
        if (list->Rows().size() != rows) state.SkipWithError("rows were made while scrolling");
        state.counters["levels"] = list->Data().Count();
        state.counters["rows"] = static_cast<double>(rows);
        // Frames of the drag and of the fling, the frames a finger went down excepted.
        state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(std::max<uint64_t>(frames - pressFrames, 1));
        state.counters["allocs_worst_frame"] = static_cast<double>(worst);
        state.counters["allocating_frames"] = static_cast<double>(allocatingFrames);
        state.counters["presses"] = static_cast<double>(pressFrames);
        state.counters["allocs_per_press"] = static_cast<double>(atPresses) / static_cast<double>(std::max<uint64_t>(pressFrames, 1));
        state.counters["rows_travelled"] = travelled / (list->rowHeight + list->spacing);
    }
    if (levels > 0) std::filesystem::remove_all(assets);
}
// 0: the shipped catalogue; 3000: a generated one.
BENCHMARK(MenuFlingFrame)->Arg(0)->Arg(3000)->Unit(benchmark::kMicrosecond)->Iterations(6000);

// From the press on the results' Home button to the first frame in which the menu is shown again: the frames of the
// transition (game clock) and the CPU time they take, the frame that switches the screens included.
void HomeToMenuFirstFrame(benchmark::State& state) {
    Game g(KF_ASSETS_DIR);
    GameObject* menu = g.engine->Find("MENUGAME");
    double frames = 0, switchFrame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A game lost at once and given up: its results, then the home button.
        g.Tap("ButtonPlaying");
        for (int f = 0; f < 120 && !g.Pressable("ButtonOriginal"); ++f) g.Step();
        g.Tap("ButtonOriginal");
        for (int f = 0; f < 60 * 10 && !g.Pressable("ButtonClose"); ++f) g.Step();
        g.Tap("ButtonClose");
        for (int f = 0; f < 60 * 10 && !g.Pressable("Home"); ++f) g.Step();
        if (!g.Pressable("Home")) {
            state.SkipWithError("the results never opened");
            break;
        }
        const Vector2 at = g.CentreOf(g.engine->Find("Home", true));
        g.engine->input.TouchDown(8, at);
        g.Step();
        g.engine->input.TouchUp(8);
        state.ResumeTiming();
        int n = 0;
        double lastFrame = 0;
        do {
            const auto start = std::chrono::steady_clock::now();
            g.Step();
            lastFrame = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
            ++n;
        } while (!menu->activeSelf() && n < 600);
        state.PauseTiming();
        frames += n;
        switchFrame += lastFrame;
        // Close the rate prompt when this return opened it, and let the overlay go.
        for (int f = 0; f < 60 && !g.Pressable("ButtonPlaying"); ++f) {
            if (g.Pressable("ButtonLater")) g.Tap("ButtonLater");
            else g.Step();
        }
        state.ResumeTiming();
    }
    state.counters["frames"] = frames / static_cast<double>(state.iterations());
    state.counters["game_ms"] = 1000.0 * frames / 60.0 / static_cast<double>(state.iterations());
    // The frame that shows the menu again: its refresh, the rows and the rate count (a store write) included.
    state.counters["switch_frame_us"] = switchFrame / static_cast<double>(state.iterations());
}
BENCHMARK(HomeToMenuFirstFrame)->Unit(benchmark::kMicrosecond)->Iterations(40);

}  // namespace

BENCHMARK_MAIN();
