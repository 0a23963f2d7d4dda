// The keyboard on the screens: Escape (or a phone's back button) presses the close button of the screen or popup on
// top, as a tap on it would; Enter or Space presses a screen's confirming button (the mode choice's Original).
#pragma once
#include <functional>
#include <vector>

#include "platform/Component.h"

namespace kf {

class GameObject;

class ScreenKeys : public Component, public Singleton<ScreenKeys> {
public:
    struct Target {
        GameObject* button = nullptr;   // an object with a Button
        std::function<bool()> when;     // empty: whenever a tap could reach the button
    };
    // --- designer-set ---
    std::vector<Target> closeButtons;     // Escape and Back
    std::vector<Target> confirmButtons;   // Enter and Space

protected:
    void Update() override;

private:
    // Presses the first target a tap would reach now (nothing covers it: no transition, no ad, no popup); false if
    // none.
    static bool PressFirst(const std::vector<Target>& targets);
};

}  // namespace kf
