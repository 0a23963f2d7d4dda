// The whole game in an SDL window for the windowed benchmarks: a fresh store, the real sound device (or SDL's
// fallback driver), the menu walked through on the script's clock, then the windowed frame loop.
#pragma once
#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "app/Game.h"
#include "platform/Engine.h"
#include "platform/ProgressStore.h"
#include "platform/Script.h"
#include "platform/sdl/SdlAppServices.h"
#include "platform/sdl/SdlAudio.h"
#include "platform/sdl/SdlFrameLoop.h"
#include "platform/sdl/SdlInput.h"
#include "platform/sdl/SdlWindow.h"

namespace kf::bench {

struct WindowedGame {
    std::filesystem::path dataDir;
    std::unique_ptr<SqliteStore> store;
    std::unique_ptr<SdlWindow> window;
    std::unique_ptr<SdlAudio> audio;
    SdlAppServices app;
    std::unique_ptr<Engine> engine;
    GameSession session;
    SdlInput input;
    std::unique_ptr<SdlFrameLoop> loop;
    std::ostringstream out, err;
    std::unique_ptr<ScriptRunner> runner;

    // Needs SDL's video started. `assets` empty: the shipped ones.
    explicit WindowedGame(const std::filesystem::path& assets, RuntimePlatform platform = RuntimePlatform::Android,
                          SDL_Point size = {450, 800}) {
        char tmpl[] = "/tmp/keyfall-bench-data-XXXXXX";
        dataDir = mkdtemp(tmpl);
        store = std::make_unique<SqliteStore>(dataDir / "progress.db");
        SdlWindowOptions wo;
        wo.width = size.x;
        wo.height = size.y;
        const char* driver = SDL_GetCurrentVideoDriver();
        wo.software = driver && (std::string_view(driver) == "offscreen" || std::string_view(driver) == "dummy");
        window = std::make_unique<SdlWindow>(wo);
        if (!window->Ok()) return;
        audio = std::make_unique<SdlAudio>();
        EngineServices s;
        if (!assets.empty()) s.assets = assets;
        s.store = store.get();
        s.audio = audio.get();
        s.app = &app;
        s.screenSize = window->ViewportSize();
        s.safeArea = {0, 0, s.screenSize.x, s.screenSize.y};
        engine = std::make_unique<Engine>(s);
        engine->input.platform = platform;
        AppOptions options;
        options.ads = "fill=0,latency=0.05";
        session = BuildGame(*engine, options);
        ScriptHooks hooks;
        hooks.stepFrame = [this] {
            SDL_Event e;
            while (SDL_PollEvent(&e)) loop->Handle(e, false);
            engine->Step(static_cast<float>(ScriptRunner::kFrame));
            window->Render(*engine);
            window->Present();
        };
        session.AddTo(hooks);
        loop = std::make_unique<SdlFrameLoop>(*engine, *window, input);
        runner = std::make_unique<ScriptRunner>(*engine, hooks, out, err);
    }
    ~WindowedGame() {
        runner.reset();
        loop.reset();
        engine.reset();
        audio.reset();
        window.reset();
        store.reset();
        std::filesystem::remove_all(dataDir);
    }
    [[nodiscard]] bool Ok() const { return window && window->Ok(); }
    // Script lines on the 1/60 s clock, as a player's way to the game; false (and the reason) on an error.
    bool Script(std::initializer_list<const char*> lines) {
        for (const char* line : lines) {
            std::string error;
            bool quit = false;
            if (!runner->RunLine(line, error, quit)) {
                std::cerr << "script: " << error << "\n";
                return false;
            }
        }
        return true;
    }
    // From the menu to the first song's Original mode.
    bool ToTheSong() {
        return Script({"waitfor ButtonPlaying", "click ButtonPlaying", "waitfor ButtonOriginal", "click ButtonOriginal"});
    }
};

}  // namespace kf::bench
