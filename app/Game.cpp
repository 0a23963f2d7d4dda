// Builds the game into an engine, and runs it on the headless backend.
#include "app/Game.h"

#include <fstream>
#include <iostream>

#include "app/TestScene.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/ProgressStore.h"
#include "platform/Random.h"
#include "platform/headless/HeadlessAudio.h"

namespace kf {

GameSession BuildGame(Engine& engine, const AppOptions&) {
    BuildTestScene(engine);
    return {};
}

int RunHeadless(const AppOptions& options) {
    Random::Seed(options.seed);
    SqliteStore store(options.StoreFile());
    HeadlessAudio audio;
    AppServices app;
    EngineServices services;
    if (!options.assets.empty()) services.assets = options.assets;
    services.store = &store;
    services.audio = &audio;
    services.app = &app;
    services.screenSize = {1080, 1920};
    services.safeArea = {0, 0, 1080, 1920};
    Engine engine(services);
    engine.input.platform = options.platform;
    GameSession session = BuildGame(engine, options);

    ScriptHooks hooks;
    hooks.stepFrame = [&engine] { engine.Step(static_cast<float>(ScriptRunner::kFrame)); };
    session.AddTo(hooks);
    ScriptRunner runner(engine, hooks, std::cout, std::cerr);

    if (options.script) {
        if (*options.script == "-") return runner.Run(std::cin, "<stdin>");
        std::ifstream file(*options.script);
        if (!file) {
            std::cerr << "keyfall: cannot read script " << *options.script << "\n";
            return 2;
        }
        return runner.Run(file, *options.script);
    }
    // No script: the demo plays by itself for a while.
    std::string error;
    bool quit = false;
    if (session.autoplay) session.autoplay(true);
    else Log::Info("headless run without a script: nothing to play yet, running 5 s of frames");
    if (!runner.RunLine("wait 5", error, quit)) return 2;
    return 0;
}

}  // namespace kf
