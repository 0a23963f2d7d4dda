// Easing functions: pure functions of a step's progress 0..1, and the engine's default easing.
#pragma once
#include <cstdint>
#include <string_view>

namespace kf {

enum class Ease : uint8_t {
    Linear,
    InSine, OutSine, InOutSine,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InBack, OutBack, InOutBack,
    InElastic, OutElastic, InOutElastic,
    InBounce, OutBounce, InOutBounce,
};

// The easing of every tween that sets none. Sequences themselves run linearly unless given one.
inline constexpr Ease kDefaultEase = Ease::OutQuad;

// Eased progress for progress t in 0..1: 0 at 0 and 1 at 1 exactly; Back and Elastic leave 0..1 in between.
[[nodiscard]] float Evaluate(Ease ease, float t) noexcept;
[[nodiscard]] std::string_view EaseName(Ease ease) noexcept;

}  // namespace kf
