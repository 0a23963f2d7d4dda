// The composition root: builds every screen of the game into an engine and says what the game adds to the
// automation script. Backends call BuildGame once their engine exists.
#pragma once
#include <functional>
#include <string>

#include "app/AppOptions.h"
#include "platform/Json.h"
#include "platform/Script.h"

namespace kf {

class Engine;

struct GameSession {
    std::function<void(bool)> autoplay;
    std::function<bool(const std::string& args, std::string& error)> ads;
    std::function<Json()> adEvents;
    // Fills the game's part of the script hooks.
    void AddTo(ScriptHooks& hooks) const {
        hooks.autoplay = autoplay;
        hooks.ads = ads;
        hooks.adEvents = adEvents;
    }
};

GameSession BuildGame(Engine& engine, const AppOptions& options);

// Runs the game on the headless backend: a script if given, else the autoplay demo. Returns the exit status.
int RunHeadless(const AppOptions& options);

}  // namespace kf
