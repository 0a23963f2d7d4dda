// The cloud's drift: one sequence of a move and a fade in and out, restarted without end.
#include "shell/CloudController.h"

#include "platform/GameObject.h"
#include "platform/UI.h"

namespace kf {

void CloudController::OnEnable() {
    if (!isSetup) {
        xPosConfig = gameObject->localPosition.x;
        isSetup = true;
    }
    // Reactivated mid-drift, the cloud starts again from its first place, unseen until its pass begins.
    gameObject->localPosition.x = xPosConfig;
    if (imgCloud) imgCloud->SetAlpha(0.f);
    Tween sq = Tweens::Sequence();
    sq.Append(Tweens::MoveX(gameObject, xPosConfig + distanceMove, timeHide).From(xPosConfig).SetEase(Ease::Linear));
    if (imgCloud) {
        sq.Join(Tweens::Fade(imgCloud, 0.5f, timeHide / 2).From(0.f).SetEase(Ease::Linear));
        sq.Insert(timeHide / 2, Tweens::Fade(imgCloud, 0.f, timeHide / 2).SetEase(Ease::Linear));
    }
    sq.SetLoops(-1, LoopType::Restart).SetDelay(timeDelay);
    sqCloudMove = sq;
}

void CloudController::OnDisable() { sqCloudMove.Kill(); }

}  // namespace kf
