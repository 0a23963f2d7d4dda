// A popup's opening: its panel grows from nothing while the popup fades in (0.15 s), then the banner ad shows; the
// banner hides when the popup goes away. The close button simply deactivates the popup.
#pragma once
#include <functional>

#include "platform/Component.h"

namespace kf {

class CanvasGroup;
class GameObject;

class PopupController : public Component {
public:
    CanvasGroup* canvasG = nullptr;   // on the popup's own object, found at the first activation
    GameObject* Popup = nullptr;      // the popup's first child, the panel that scales
    bool isSetup = false;

    // Calls up to the ad controller's banner (AdsManager), shared by every popup; app/ fills them. Each does
    // nothing while empty.
    struct Hooks {
        std::function<void()> Show_Banner;
        std::function<void()> Hide_Banner;
    };
    static inline Hooks hooks;

    static constexpr float kOpenSeconds = 0.15f;

    void Button_X_Click();

protected:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace kf
