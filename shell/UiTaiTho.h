// Adapts an object near the top of the screen once, when created: on a screen whose safe area leaves out part of it
// (a cut-out, a rounded corner) the object stands 50 units lower.
#pragma once
#include "platform/Component.h"
#include "platform/Math.h"

namespace kf {

class UiTaiTho : public Component {
public:
    static constexpr float kDrop = 50.f;
    [[nodiscard]] static bool HasCutOut(Vector2 screen, Rect safeArea);

protected:
    void Awake() override;
};

}  // namespace kf
