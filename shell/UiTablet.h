// Adapts a canvas to a tablet-shaped screen once, when created: at a height-to-width ratio of 1.6 or less the canvas
// matches the screen's height.
#pragma once
#include "platform/Component.h"
#include "platform/Math.h"

namespace kf {

class UiTablet : public Component {
public:
    static constexpr float kTabletRatio = 1.6f;
    [[nodiscard]] static bool IsTablet(Vector2 screen);

protected:
    void Awake() override;
};

}  // namespace kf
