// The spinner shown while something loads (an ad being fetched): a steady clockwise turn of 90 degrees a second.
#pragma once
#include "platform/Component.h"

namespace kf {

class LoadingIap : public Component {
public:
    static constexpr float kDegreesPerPass = -90.f;
    static constexpr float kPassSeconds = 1.f;

protected:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace kf
