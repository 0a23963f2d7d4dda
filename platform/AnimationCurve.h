// Keyframed curves (time, value and the tangents on both sides of each key), evaluated by cubic Hermite pieces,
// and the component designers put on an object to hand a curve to a tween.
#pragma once
#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

#include "platform/Component.h"

namespace kf {

struct Keyframe {
    float time = 0;
    float value = 0;
    float inTangent = 0;    // slope arriving at the key; infinite makes the piece before it a step
    float outTangent = 0;   // slope leaving the key; infinite makes the piece after it a step
};

class AnimationCurve {
public:
    AnimationCurve() = default;
    AnimationCurve(std::initializer_list<Keyframe> keys);
    explicit AnimationCurve(std::vector<Keyframe> keys);

    // Keys are kept sorted by time; AddKey returns the index of the new key.
    int AddKey(Keyframe key);
    int AddKey(float time, float value) { return AddKey(Keyframe{time, value, 0, 0}); }
    [[nodiscard]] const std::vector<Keyframe>& Keys() const { return keys_; }
    [[nodiscard]] size_t length() const { return keys_.size(); }
    [[nodiscard]] bool Empty() const { return keys_.empty(); }

    // The curve's value at `time`; before the first key and after the last it holds that key's value.
    // An empty curve reads 0.
    [[nodiscard]] float Evaluate(float time) const noexcept;

    // Straight line from (t0, v0) to (t1, v1).
    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    // Flat tangents at both ends: a smooth start and stop.
    static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);

private:
    std::vector<Keyframe> keys_;
};

// An easing curve set on an object; a tween takes it with SetEase(curveComponent).
class TweenCurve : public Component {
public:
    AnimationCurve curve = AnimationCurve::Linear(0, 0, 1, 1);
};

}  // namespace kf
