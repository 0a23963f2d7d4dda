// The first scene's only component: asks for 60 frames a second and, 0.2 s later, opens the main scene.
#pragma once
#include "platform/Component.h"

namespace kf {

class LoadOpenGame : public Component {
public:
    static constexpr const char* kMainScene = "GamePlay";
    static constexpr float kBootSeconds = 0.2f;

protected:
    void Start() override;
};

}  // namespace kf
