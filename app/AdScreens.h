// The ad controller with our simulated ad network, and what the network draws: the sponsored card of full-screen
// ads and the banner strip. BuildAds is the one entry point the composition root calls.
#pragma once
#include <functional>
#include <string>

#include "app/AppOptions.h"
#include "app/Game.h"
#include "platform/Json.h"
#include "platform/ProductSettings.h"

namespace kf {

class AdsManager;
class Engine;
class GameObject;
class SimulatedAdNetwork;

struct AdsBuild {
    // Built active; nothing is requested until the loading screen calls LoadData. Its reward slots, the results
    // hook and the screens' calls into it are for the composition root to fill.
    AdsManager* manager = nullptr;
    // Lives as long as the engine's objects: its thread is joined when they are torn down.
    SimulatedAdNetwork* network = nullptr;
    ProductSettings settings;
    // The automation script's `ads KEY=VALUE ...` and the `ads` field of `log`.
    std::function<bool(const std::string& args, std::string& error)> ads;
    std::function<Json()> adEvents;

    void AddTo(GameSession& session) const {
        session.ads = ads;
        session.adEvents = adEvents;
    }
};

// Reads the product settings, starts the network (knobs from --ads, draws from --seed), builds the controller and,
// under `canvasParentOrNull` or on a canvas of its own drawn above every other, the card and the banner.
AdsBuild BuildAds(Engine& engine, const AppOptions& options, GameObject* canvasParentOrNull = nullptr);

}  // namespace kf
