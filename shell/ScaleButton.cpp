// The pulse: a uniform scale from 1 to 1.05, as a yo-yo loop without end.
#include "shell/ScaleButton.h"

#include "platform/GameObject.h"

namespace kf {

void ScaleButton::OnEnable() {
    sqScale = Tweens::Scale(gameObject, kScale, kSeconds).From(1.f).SetEase(Ease::Linear).SetLoops(-1, LoopType::Yoyo);
}

void ScaleButton::OnDisable() {
    sqScale.Kill();
    // Hidden mid-pulse, the button rests at its own size.
    gameObject->localScale = {1, 1};
}

}  // namespace kf
