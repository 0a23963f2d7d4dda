// The composition root: builds every screen of the game into an engine and says what the game adds to the
// automation script. Backends call BuildGame once their engine exists.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AppOptions.h"
#include "platform/Json.h"
#include "platform/Script.h"

namespace kf {

class Engine;

// One step of the main scene's build: what it did, the frame it ran in, and its wall time.
struct SceneStep {
    std::string what;
    uint64_t frame = 0;
    double ms = 0;
};

struct GameSession {
    std::function<void(bool)> autoplay;
    std::function<bool(const std::string& args, std::string& error)> ads;
    std::function<Json()> adEvents;
    // The main scene's steps so far, in the order they ran (benchmarks and tests look at them).
    std::shared_ptr<const std::vector<SceneStep>> sceneSteps;
    // Fills the game's part of the script hooks.
    void AddTo(ScriptHooks& hooks) const {
        hooks.autoplay = autoplay;
        hooks.ads = ads;
        hooks.adEvents = adEvents;
    }
};

GameSession BuildGame(Engine& engine, const AppOptions& options);

// The sheets the loading screen draws in its first frame (and the sponsored card that may come up over it): the
// first the game asks for, which a backend may start decoding before its engine exists.
[[nodiscard]] const std::vector<std::string>& FirstScreenSheets();

// Runs the game on the headless backend: a script if given, else the autoplay demo. Returns the exit status.
int RunHeadless(const AppOptions& options);

}  // namespace kf
