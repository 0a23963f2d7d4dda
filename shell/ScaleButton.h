// A button that breathes: it grows to 1.05 and back in 0.35 s each way while its object is active.
#pragma once
#include "platform/Component.h"
#include "platform/Tween.h"

namespace kf {

class ScaleButton : public Component {
public:
    Tween sqScale;

    static constexpr float kScale = 1.05f;
    static constexpr float kSeconds = 0.35f;

protected:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace kf
