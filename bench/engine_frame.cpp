// One engine frame with 500 objects, 200 running tweens and 20 routines on the headless backend.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/Engine.h"
#include "platform/Physics2D.h"
#include "platform/Tween.h"
#include "platform/UI.h"
#include "platform/headless/HeadlessAudio.h"

namespace {

using namespace kf;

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
    for (auto _ : state) engine.Step(1.f / 60.f);
    state.counters["tweens"] = static_cast<double>(engine.tweens().ActiveCount());
    state.counters["routines"] = static_cast<double>(engine.RoutineCount());
}
BENCHMARK(EngineFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
