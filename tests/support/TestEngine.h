// A headless engine for tests: memory store (or a given one), recorded audio and URLs, a 1080 x 1920 screen.
#pragma once
#include <filesystem>
#include <memory>

#include "platform/AppServices.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/ProgressStore.h"
#include "platform/headless/HeadlessAudio.h"

namespace kf::test {

struct TestEngine {
    explicit TestEngine(std::filesystem::path assets = KF_ASSETS_DIR, ProgressStore* externalStore = nullptr)
        : store(externalStore ? nullptr : std::make_unique<MemoryStore>()) {
        EngineServices s;
        s.assets = std::move(assets);
        s.store = externalStore ? externalStore : store.get();
        s.audio = &audio;
        s.app = &app;
        engine = std::make_unique<Engine>(s);
        audio.KeepAll();   // tests look back over whole games
    }
    ~TestEngine() { engine.reset(); }

    static constexpr float kFrame = 1.f / 60.f;
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine->Step(kFrame);
    }
    void Seconds(double s) { Frames(static_cast<int>(s * 60.0 + 0.5)); }
    Engine& operator*() { return *engine; }
    Engine* operator->() { return engine.get(); }

    std::unique_ptr<MemoryStore> store;
    HeadlessAudio audio;
    AppServices app;
    std::unique_ptr<Engine> engine;
};

// Collects log lines for the life of the object.
struct LogCapture {
    std::vector<std::string> lines;
    LogCapture() {
        Log::SetEcho(false);
        Log::SetListener([this](LogLevel, const std::string& l) { lines.push_back(l); });
    }
    ~LogCapture() {
        Log::SetListener({});
        Log::SetEcho(true);
    }
    [[nodiscard]] bool Contains(const std::string& part) const {
        for (auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
};

}  // namespace kf::test
