// The decorative pieces that screen builders put on their objects: drifting clouds, glints and pulses on buttons,
// the spinner of a rewarded ad still loading, particle effects, the adapters for tablets and cut-outs.
#pragma once
#include <functional>
#include <string>

#include "platform/Component.h"
#include "platform/Math.h"

namespace kf {

class Engine;
class GameObject;
class ParticeControl;

namespace deco {

// A cloud behind a screen's content: fades in and out as it drifts 200 units right, after `delay` seconds.
GameObject* Cloud(Engine& e, GameObject* parent, const std::string& name, Vector2 pos, float delay, float scale = 1.f);
// A glint that sweeps across a button now and then.
void Glint(Engine& e, GameObject* button);
// A button that breathes.
void Pulse(GameObject* button);
// A spinner on a button that asks for a rewarded ad, shown while no rewarded ad is loaded.
void AdSpinner(Engine& e, GameObject* button);
// Bursts of stars and coins that fall over a screen, colour `idColor` (1 gold, 2 pink, 3 blue, 4 white); inactive
// systems under a ParticeControl, for a scene binding to play.
ParticeControl* WinParticles(Engine& e, GameObject* parent);
// A small puff of sparkles that plays each time its object is activated.
GameObject* SparkleBurst(Engine& e, GameObject* parent, const std::string& name, Vector2 pos, int count);
// Adapters: the canvas follows a tablet's height; a top bar stands lower under a cut-out.
void TabletCanvas(GameObject* canvas);
void BelowCutOut(GameObject* topBar);

}  // namespace deco

// Shows its `spinner` while the ad controller has no rewarded ad loaded (and hides `face`, the button's own
// picture of an ad, meanwhile), so a player sees that the ad is on its way.
class AdLoadingMark : public Component {
public:
    GameObject* spinner = nullptr;
    GameObject* face = nullptr;
    // Whether a rewarded ad is ready; by default asks the ad controller.
    std::function<bool()> isReady;

protected:
    void Update() override;
};

}  // namespace kf
