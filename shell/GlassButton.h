// A glint that sweeps across a button now and then: it waits 1 to 3 s (drawn once per button), then crosses from its
// place to the mirror place in 0.35 s, and again, for as long as its object is active.
#pragma once
#include "platform/Component.h"
#include "platform/Tween.h"

namespace kf {

class GlassButton : public Component {
public:
    Tween sqGlass;
    float xLocalPos = 0;      // the glint's local x, taken at the first activation
    float timeDelay = 0;      // seconds between sweeps, drawn at the first activation
    bool isSetup = false;

    static constexpr float kSweepSeconds = 0.35f;

protected:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace kf
