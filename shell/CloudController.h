// A cloud that drifts to the right while it fades in to half opacity and out again, pass after pass, from the
// moment its object is activated (after its own delay).
#pragma once
#include "platform/Component.h"
#include "platform/Tween.h"

namespace kf {

class Image;

class CloudController : public Component {
public:
    // --- designer-set ---
    Image* imgCloud = nullptr;
    float timeDelay = 0;          // seconds before the first drift

    float xPosConfig = 0;         // the cloud's local x, taken at the first activation
    float distanceMove = 200;
    float timeHide = 3;           // seconds of one pass
    Tween sqCloudMove;
    bool isSetup = false;

protected:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace kf
