// Opens the game's store page and the privacy policy, and hides the menu's objects that have no use while the
// tiles are running.
#pragma once
#include <string>
#include <vector>

#include "platform/Component.h"

namespace kf {

class GameObject;

class GameManager : public Component, public Singleton<GameManager> {
public:
    // --- designer-set (product settings) ---
    static inline std::string idRate;              // the game's package in the app store
    std::string Pack = "market://details?id=";
    std::string urlPolicy;
    std::vector<GameObject*> lstObjectUse;         // hidden while the tiles run

    void RateClick();
    void PolicyClick();
    void ObjectGamePlayNotUse_OFF();
    void ObjectGamePlayNotUse_ON();
};

}  // namespace kf
