// The composition root: builds every screen of the game into an engine and says what the game adds to the
// automation script. Backends call BuildGame once their engine exists.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AppOptions.h"
#include "catalogue/DataManager.h"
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
    std::function<Json()> storeKeys;
    // The main scene's steps so far, in the order they ran (benchmarks and tests look at them).
    std::shared_ptr<const std::vector<SceneStep>> sceneSteps;
    // Fills the game's part of the script hooks.
    void AddTo(ScriptHooks& hooks) const {
        hooks.autoplay = autoplay;
        hooks.ads = ads;
        hooks.adEvents = adEvents;
        hooks.storeKeys = storeKeys;
    }
};

GameSession BuildGame(Engine& engine, const AppOptions& options);

// Every key the game keeps in the progress store: the progress manager's (DataManager::StoreKeys, so the game must
// be built) and the keyboard's lane keys.
[[nodiscard]] std::vector<StoreKeyName> GameStoreKeys();
// The same as the script's `store-keys` prints it: {"single":[...],"level":[...],"theme":[...]}, each sorted.
[[nodiscard]] Json StoreKeysJson(const std::vector<StoreKeyName>& keys);

// The sheets the loading screen draws in its first frame (and the sponsored card that may come up over it): the
// first the game asks for, which a backend may start decoding before its engine exists.
[[nodiscard]] const std::vector<std::string>& FirstScreenSheets();

// Runs the game on the headless backend: a script if given, else the autoplay demo. Returns the exit status.
int RunHeadless(const AppOptions& options);

}  // namespace kf
