// Touch to sound in a windowed run: a song of plain tiles played by finger events pushed into SDL's real event
// queue from another thread, at random moments of the frame, each at the tile the player would touch; the time from
// a touch's arrival to the first sound of its note in the mixed stream (seen after all mixing), at render caps of
// 60 and 30 pictures a second. Before each touch the device's channels are stopped, so that what is heard next is
// that touch's note. Run by hand (a real window; without a sound card SDL's fallback driver mixes):
//   xvfb-run -a build/release/bench/kf_bench_sdl_touch_to_sound [TOUCHES]     (default 60 a cap)
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "SdlBenchGame.h"
#include "bench/BenchAssets.h"
#include "gameplay/GamePlayManager.h"
#include "gameplay/InfoNode.h"
#include "gameplay/PlayManager.h"
#include "gameplay/SpawnNode.h"
#include "platform/Base64.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "shell/SfxManager.h"

namespace {

using namespace kf;

double Now() { return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(SDL_GetPerformanceFrequency()); }

// `tiles` plain tiles, one a beat.
std::filesystem::path MakeAssets(int tiles) {
    Json chart = kf::bench::BenchChart();
    for (int i = 0; i < tiles; ++i)
        chart["tiles"].push_back({{"start", i * 480}, {"duration", 480}, {"notes", Json::array({{{"id", 48 + i % 36}, {"appear", 0}}})}});
    return kf::bench::OneSongAssets(chart);
}

// What the audio thread watches: after a touch's arrival, the first sample that is not silence.
struct Tap {
    std::atomic<bool> waiting{false};
    std::atomic<bool> lastSilent{false};   // the last buffer mixed was all silence
    std::atomic<double> touchedAt{0}, heardAt{-1};
    // The step that took the touch, and the buffer mixed before the one that sounded.
    std::atomic<double> steppedAt{-1}, mixedBefore{-1};
    int frequency = 48000, bytesPerFrame = 4;
    static void Mixed(void* user, const uint8_t* stream, int len) {
        auto* t = static_cast<Tap*>(user);
        const double now = Now();
        const double before = t->lastMixed;
        t->lastMixed = now;
        const auto* s = reinterpret_cast<const int16_t*>(stream);
        const int samples = len / 2;
        int first = -1;
        for (int i = 0; i < samples && first < 0; ++i)
            if (s[i] != 0) first = i;
        t->lastSilent.store(first < 0);
        if (first < 0 || !t->waiting.load()) return;
        // The buffer is mixed now and its frames follow each other from here.
        t->mixedBefore.store(before);
        t->heardAt.store(now + static_cast<double>(first * 2 / t->bytesPerFrame) / t->frequency);
        t->waiting.store(false);
    }
    double lastMixed = -1;   // the audio thread's own
};

// Pushes a finger's press and, a little later, its lift into SDL's queue at the asked moment, as the window
// system's thread does.
struct Finger {
    std::mutex lock;
    std::condition_variable wake;
    bool has = false, quit = false;
    double at = 0;
    float x = 0, y = 0;
    Tap* tap = nullptr;
    std::atomic<bool> silentBefore{false};
    std::thread thread{[this] { Run(); }};
    ~Finger() {
        {
            std::lock_guard g(lock);
            quit = true;
        }
        wake.notify_all();
        thread.join();
    }
    void Ask(double when, float nx, float ny) {
        std::lock_guard g(lock);
        has = true;
        at = when;
        x = nx;
        y = ny;
        wake.notify_all();
    }
    [[nodiscard]] bool Busy() {
        std::lock_guard g(lock);
        return has;
    }
    void Run() {
        std::unique_lock g(lock);
        while (!quit) {
            wake.wait(g, [&] { return has || quit; });
            if (quit) break;
            const double when = at;
            const float px = x, py = y;
            g.unlock();
            while (Now() < when - 0.002) std::this_thread::sleep_for(std::chrono::microseconds(500));
            while (Now() < when) {
            }
            SDL_Event e{};
            e.type = SDL_FINGERDOWN;
            e.tfinger.touchId = 11;
            e.tfinger.fingerId = 1;
            e.tfinger.x = px;
            e.tfinger.y = py;
            e.tfinger.pressure = 1;
            tap->heardAt.store(-1);
            tap->steppedAt.store(-1);
            tap->touchedAt.store(Now());
            silentBefore = tap->lastSilent.load();
            tap->waiting.store(true);
            SDL_PushEvent(&e);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            e.type = SDL_FINGERUP;
            SDL_PushEvent(&e);
            g.lock();
            has = false;
        }
    }
};

// The lowest untouched tile once it is in the lower half of the screen, and a point a little above its bottom.
bool DueTile(Engine& engine, Vector2& screen) {
    SpawnNode* field = SpawnNode::instance;
    if (!field || !field->isRunNotes || !PlayManager::isActiveTouch) return false;
    const float bottom = engine.camera.position.y - engine.camera.orthographicSize;
    InfoNode* lowest = nullptr;
    for (InfoNode* node : field->lstNotesPool) {
        if (!node->gameObject->ActiveInHierarchy() || node->isTouchDown) continue;
        if (!lowest || node->gameObject->WorldPosition().y < lowest->gameObject->WorldPosition().y) lowest = node;
    }
    if (!lowest || lowest->gameObject->WorldPosition().y > bottom + engine.camera.orthographicSize) return false;
    const float up = std::min(80.f, static_cast<float>(lowest->sizeN) / 3.f);
    screen = engine.camera.WorldToScreenPoint(lowest->gameObject->TransformPoint({0, up}));
    return true;
}

struct Result {
    std::vector<double> ms;
    // Of each touch heard: from the touch to the step that took it, and from that step to its sound; how many of
    // them were taken by a step after a buffer had already been mixed since the touch (their sound a buffer later).
    std::vector<double> toStep, stepToSound;
    int bufferAfterStep = 0;
    double bufferMs = 0;
    int missed = 0, notSilent = 0;
    std::string audioDriver;
};

Result Measure(const std::filesystem::path& assets, int cap, int touches) {
    Result r;
    bench::WindowedGame game(assets, RuntimePlatform::Android);
    if (!game.Ok() || !game.Script({"ads fill=0"}) || !game.ToTheSong() || !game.Script({"wait 2.5"})) return r;
    r.audioDriver = game.audio->DriverName();
    game.engine->app.targetFrameRate = cap;
    Tap tap;
    tap.frequency = game.audio->Frequency();
    tap.bytesPerFrame = 2 * game.audio->OutputChannels();
    game.audio->SetMixTap(&Tap::Mixed, &tap);
    std::mt19937 random(7);
    Finger finger;
    finger.tap = &tap;
    // The first step that sees the touch's press.
    game.engine->AddInputSource([&tap](InputState& in) {
        if (tap.waiting.load() && tap.steppedAt.load() < 0 &&
            std::any_of(in.touches.begin(), in.touches.end(), [](const Touch& t) { return t.phase == TouchPhase::Began; }))
            tap.steppedAt.store(Now());
    });
    bool asked = false;
    game.loop->onPresent = [&](double presented) {
        if (asked || finger.Busy()) return;
        Vector2 p;
        if (!DueTile(*game.engine, p)) return;
        // What sounds next is this touch's note: the effects' channels and the notes still ringing (the game's own
        // mixer plays them, on the effect source) are stopped.
        Mix_HaltChannel(-1);
        if (SfxManager::instance && SfxManager::instance->aSource) game.audio->Stop(SfxManager::instance->aSource->Id());
        int ow = 0, oh = 0;
        SDL_GetRendererOutputSize(game.window->Renderer(), &ow, &oh);
        const SDL_Rect& v = game.window->Viewport();
        // A random moment of the next frame, as a finger comes down whenever it does.
        const double phase = std::uniform_real_distribution<double>(0, game.loop->RenderPeriod())(random);
        finger.Ask(presented + phase, (p.x + static_cast<float>(v.x)) / static_cast<float>(ow),
                   (p.y + static_cast<float>(v.y)) / static_cast<float>(oh));
        asked = true;
    };
    const double start = Now();
    bool ran = false;
    while (static_cast<int>(r.ms.size()) + r.missed + r.notSilent < touches && Now() - start < 120 && game.loop->Iterate()) {
        const bool running = SpawnNode::instance && SpawnNode::instance->isRunNotes;
        ran = ran || running;
        if (ran && !running) break;   // a miss stopped the song
        if (!asked || finger.Busy()) continue;
        const double heard = tap.heardAt.load();
        if (heard >= 0) {
            if (finger.silentBefore.load()) {
                const double touched = tap.touchedAt.load(), stepped = tap.steppedAt.load();
                r.ms.push_back((heard - touched) * 1000);
                if (stepped >= touched) {
                    r.toStep.push_back((stepped - touched) * 1000);
                    r.stepToSound.push_back((heard - stepped) * 1000);
                    if (tap.mixedBefore.load() > stepped) ++r.bufferAfterStep;
                }
            } else {
                ++r.notSilent;
            }
            asked = false;
        } else if (Now() - tap.touchedAt.load() > 0.25) {
            ++r.missed;
            tap.waiting.store(false);
            asked = false;
        }
    }
    game.audio->SetMixTap(nullptr, nullptr);
    r.bufferMs = game.audio->BufferFrames() * 1000.0 / std::max(1, game.audio->Frequency());
    return r;
}

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    const int touches = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    kf::Log::SetEcho(false);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "no video: %s\n", SDL_GetError());
        return 1;
    }
    IMG_Init(IMG_INIT_PNG);
    const auto assets = MakeAssets(400);
    int status = 0;
    for (int cap : {60, 30}) {
        const Result r = Measure(assets, cap, touches);
        if (r.ms.empty()) {
            std::printf("cap %d: no touch was heard (%d missed, %d over sound)\n", cap, r.missed, r.notSilent);
            status = 1;
            continue;
        }
        const double b = r.bufferMs > 0 ? r.bufferMs : 1;
        const double med = Percentile(r.ms, 0.5), p99 = Percentile(r.ms, 0.99), mx = Percentile(r.ms, 1.0);
        std::printf("cap %d fps, audio %s, buffer %.2f ms: %zu touches heard (%d unheard, %d over sound): touch to sound median %.2f ms "
                    "(%.2f buffers), p99 %.2f ms (%.2f), max %.2f ms (%.2f); goal 1 ms + one buffer = %.2f ms\n",
                    cap, r.audioDriver.c_str(), r.bufferMs, r.ms.size(), r.missed, r.notSilent, med, med / b, p99, p99 / b, mx,
                    mx / b, 1 + r.bufferMs);
        std::printf("  touch to its step: median %.2f ms, max %.2f ms; step to sound: median %.2f ms, max %.2f ms; "
                    "%d sounded a buffer after the one mixed next after their step\n",
                    Percentile(r.toStep, 0.5), Percentile(r.toStep, 1.0), Percentile(r.stepToSound, 0.5),
                    Percentile(r.stepToSound, 1.0), r.bufferAfterStep);
        std::printf("table: touch to first sample at %d fps, median\t%.2f\tms\n", cap, med);
        std::printf("table: touch to first sample at %d fps, max\t%.2f\tms\n", cap, mx);
    }
    std::filesystem::remove_all(assets);
    IMG_Quit();
    SDL_Quit();
    return status;
}
