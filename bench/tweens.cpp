// One frame of the tween phase with 200 running tweens of mixed kinds, a quarter of them steps of looping sequences.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/AppServices.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/ProgressStore.h"
#include "platform/Tween.h"
#include "platform/UI.h"
#include "platform/headless/HeadlessAudio.h"

namespace {

using namespace kf;

// Only the Update calls inside the state loop are timed; building the scene and warming up come
// before it. Each tween and sequence loops endlessly (-1), so the load stays the same however many
// iterations the library chooses.
void BM_TweenFrame200(benchmark::State& state) {
    // The store, audio and app are declared before the engine that is given their addresses, so
    // they are destroyed after it.
    MemoryStore store;
    HeadlessAudio audio;
    AppServices app;
    EngineServices services;
    services.store = &store;
    services.audio = &audio;
    services.app = &app;
    Engine engine(services);
    GameObject* root = engine.CreateRoot("Bench");
    root->isUI = true;
    std::vector<GameObject*> objs;
    for (int i = 0; i < 200; ++i) {
        GameObject* o = root->AddChild("T");
        // Fade, Tint and Fill act on an Image, so each object gets one.
        o->AddComponent<Image>();
        objs.push_back(o);
    }
    // 150 plain endless tweens of six kinds ...
    for (int i = 0; i < 150; ++i) {
        GameObject* o = objs[static_cast<size_t>(i)];
        auto* img = o->GetComponent<Image>();
        // Durations run from 0.5 s (i = 0) to 0.89 s (i = 39) and then repeat, which spreads the
        // loop ends over different frames.
        const float d = 0.5f + 0.01f * static_cast<float>(i % 40);
        switch (i % 6) {
            case 0: Tweens::Move(o, {100, 50}, d).SetLoops(-1, LoopType::Yoyo); break;
            case 1: Tweens::Scale(o, 1.05f, d).SetEase(Ease::InOutSine).SetLoops(-1, LoopType::Yoyo); break;
            case 2: Tweens::Rotate(o, -90, d).SetEase(Ease::Linear).SetLoops(-1, LoopType::Incremental); break;
            case 3: Tweens::Fade(img, 0, d).SetEase(Ease::Linear).SetLoops(-1, LoopType::Yoyo); break;
            case 4: Tweens::Tint(img, Color{1, 0, 0, 1}, d).SetLoops(-1, LoopType::Yoyo); break;
            case 5: Tweens::PunchScale(o, {0.2f, 0.2f}, d, 10, 1).SetLoops(-1); break;
        }
    }
    // ... and 50 steps in 10 endless sequences of 5 (moves, fades, a joined fill, an interval and a callback).
    int ticks = 0;
    for (int s = 0; s < 10; ++s) {
        Tween sq = Tweens::Sequence();
        for (int k = 0; k < 5; ++k) {
            // Indices 150 to 199 (s = 9, k = 4 gives 199) are untouched by the plain tweens, so no
            // object is driven by two tweens.
            GameObject* o = objs[static_cast<size_t>(150 + s * 5 + k)];
            auto* img = o->GetComponent<Image>();
            if (k == 0) sq.Append(Tweens::MoveY(o, 80, 0.4f));
            else if (k == 1) sq.Join(Tweens::Fade(img, 0.2f, 0.3f).From(1.f));
            else if (k == 2) sq.Append(Tweens::Fill(img, 0.f, 0.5f));
            else if (k == 3) sq.Join(Tweens::AnchorPosX(o, 40, 0.5f).SetEase(Ease::OutBack));
            else sq.Insert(0.2f, Tweens::Scale(o, 2, 0.6f));
        }
        sq.AppendInterval(0.1f).AppendCallback([&ticks] { ++ticks; }).SetLoops(-1);
    }
    TweenEngine& tweens = engine.tweens();
    // 120 updates cover 2 s, longer than the longest plain duration of 0.89 s.
    for (int i = 0; i < 120; ++i) tweens.Update(1.f / 60);   // every tween started, start values read
    // A sequence counts once, not once per step: 150 + 10 = 160. On a mismatch the timed loop does
    // not run.
    if (tweens.ActiveCount() != 160) state.SkipWithError("expected 150 tweens and 10 sequences running");
    for (auto _ : state) {
        tweens.Update(1.f / 60);
        benchmark::ClobberMemory();
    }
    state.counters["tweens"] = 200;
    // Also includes the passes made during the warm-up, summed over the ten sequences.
    state.counters["sequence passes"] = ticks;
}
BENCHMARK(BM_TweenFrame200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
