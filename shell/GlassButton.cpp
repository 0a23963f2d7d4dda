// The glint's loop: a wait at its place, then a linear sweep to the other side.
#include "shell/GlassButton.h"

#include "platform/GameObject.h"
#include "platform/Random.h"

namespace kf {

void GlassButton::OnEnable() {
    if (!isSetup) {
        xLocalPos = gameObject->localPosition.x;
        timeDelay = Random::Range(10.f, 30.f) / 10.f;
        isSetup = true;
    }
    gameObject->localPosition.x = xLocalPos;
    Tween sq = Tweens::Sequence();
    sq.AppendInterval(timeDelay);
    sq.Append(Tweens::MoveX(gameObject, -xLocalPos, kSweepSeconds).From(xLocalPos).SetEase(Ease::Linear));
    sq.SetLoops(-1, LoopType::Restart);
    sqGlass = sq;
}

void GlassButton::OnDisable() { sqGlass.Kill(); }

}  // namespace kf
