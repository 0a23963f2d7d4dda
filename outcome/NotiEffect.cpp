// The two-halves banner sweep.
#include "outcome/NotiEffect.h"

#include "platform/AnimationCurve.h"
#include "platform/GameObject.h"
#include "platform/UI.h"

namespace kf {

void NotiEffect::Awake() {
    if (NotiLeft) xPosLeftOld = NotiLeft->gameObject->localPosition.x;
    if (NotiRight) xPosRightOld = NotiRight->gameObject->localPosition.x;
}

void NotiEffect::OnDisable() {
    sqNoti.Kill();
}

void NotiEffect::Play() {
    // A banner played again while showing starts over; the old sweep must not hide it halfway through the new one.
    sqNoti.Kill();
    gameObject->SetActive(true);   // wakes the banner the first time, which records the designed positions
    if (!NotiLeft || !NotiRight) return;
    GameObject* left = NotiLeft->gameObject;
    GameObject* right = NotiRight->gameObject;

    left->localPosition.x = xPosLeftOld;   // each half starts from where it was designed
    right->localPosition.x = xPosRightOld;

    sqNoti = Tweens::Sequence();
    sqNoti.Insert(0, Tweens::MoveX(left, -xPosLeftOld, 1.5f).SetEase(easeCustom))
        .Insert(0, Tweens::MoveX(right, -xPosRightOld, 1.5f).SetEase(easeCustom))
        .Insert(0, Tweens::Fade(NotiLeft, 1.f, 0.25f).SetEase(Ease::Linear))
        .Insert(0, Tweens::Fade(NotiRight, 1.f, 0.25f).SetEase(Ease::Linear))
        .Insert(1.25f, Tweens::Fade(NotiLeft, 0.f, 0.5f).SetEase(Ease::Linear))
        .Insert(1.25f, Tweens::Fade(NotiRight, 0.f, 0.5f).SetEase(Ease::Linear))
        .OnComplete([this] { gameObject->SetActive(false); });
    sqNoti.SetTarget(this);
}

}  // namespace kf
