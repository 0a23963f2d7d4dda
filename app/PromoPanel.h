// The cross-promotion panel with its scene defaults (a logo, a name and the install button), built under any page.
#pragma once
#include <string>

#include "platform/Math.h"

namespace kf {

class AdsSystem;
class Engine;
class GameObject;

// The product settings the panel needs.
struct PromoSettings {
    std::string urlAds;              // base address of "ad_logo.png" and "ad_content.txt": https, ending with "/"
    std::string urlPackAgeDefault;   // "market://details?id=" + the default product's package
    std::string idRate;              // this game's own store package
    std::string caFile;              // an extra trusted CA file (a test server's), or empty
};

// Starts decoding the panel's own logo on a thread of its own, for the next panel this engine builds, so that the
// build itself only takes the picture (the whole head sheet is read to cut the logo out).
void PrepareDefaultPromoLogo(Engine& engine);
// Waits for that decode to end, if one is running.
void FinishDefaultPromoLogo();

// The panel "AdsSystem", 640 x 280 UI units at `position` from the parent's centre. It starts its download whenever
// it becomes active in the hierarchy: at once if `parent` is active, else when the parent's page is shown.
AdsSystem* BuildPromoPanel(Engine& engine, GameObject* parent, const PromoSettings& settings, Vector2 position = {0, 0});

}  // namespace kf
