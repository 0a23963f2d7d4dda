// The spinner's turn: an incremental loop, so each pass continues where the last one ended.
#include "shell/LoadingIap.h"

#include "platform/GameObject.h"
#include "platform/Tween.h"

namespace kf {

void LoadingIap::OnEnable() {
    Tweens::Rotate(gameObject, kDegreesPerPass, kPassSeconds).From(0.f).SetEase(Ease::Linear).SetLoops(-1, LoopType::Incremental);
}

void LoadingIap::OnDisable() { Tweens::Kill(gameObject); }

}  // namespace kf
