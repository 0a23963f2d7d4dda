// The coin burst and fly-in. Its timed steps belong to the overlay, so deactivating it stops the payment.
#include "outcome/RewardController.h"

#include <string>

#include "outcome/CurencyManager.h"
#include "platform/AnimationCurve.h"
#include "platform/GameObject.h"
#include "platform/Random.h"
#include "platform/UI.h"
#include "shell/SfxManager.h"

namespace kf {

namespace {
constexpr Color kBackground{0, 0, 0, 0.5f};
}

void RewardController::OnDisable() {
    mySQ.Kill();
    fadeOut_.Kill();
    running_ = 0;   // deactivation has stopped every sequence
}

void RewardController::ShowReward(int type, int value) {
    // A reward started while an earlier one fades the overlay out keeps the overlay: the fade is dropped, and the
    // background opens at its colour (as it does after a reward cut short during its fade).
    fadeOut_.Kill();
    if (imgBG) imgBG->color = kBackground;
    gameObject->SetActive(true);
    if (SfxManager::instance) SfxManager::instance->SFX_CurShow();
    StartRoutine(RewardSequence(type, value));
}

Routine RewardController::RewardSequence(int type, int value) {
    ++running_;
    // Spring out.
    for (Label* coin : lstCurrency) {
        coin->SetText("<sprite=" + std::to_string(type) + ">");
        const Vector2 u = Random::InsideUnitCircle();
        const Vector2 destination{u.x * radius * 0.5f, u.y * radius * 0.5f};
        GameObject* o = coin->gameObject;
        Tween sq = Tweens::Sequence();
        sq.Append(Tweens::Scale(o, 1.f, 0.02f).From(0.f).SetEase(Ease::Linear))
            .Join(Tweens::Fade(coin, 1.f, 0.02f).From(0.f).SetEase(Ease::Linear))
            .Join(Tweens::Move(o, destination, 0.25f).From(Vector2{0, 0}).SetEase(valueEase));
        mySQ = sq;
        co_await Seconds(0.02f);
    }
    co_await Seconds(0.25f);
    // Fly in.
    for (Label* coin : lstCurrency) {
        GameObject* target = type != 0 ? TargetGem : TargetGold;
        GameObject* o = coin->gameObject;
        const Vector2 to = target ? target->WorldPosition() : o->WorldPosition();
        Tween sq = Tweens::Sequence();
        sq.Append(Tweens::MoveWorld(o, to, 0.25f).SetEase(Ease::Linear))
            .Join(Tweens::Scale(o, 0.75f, 0.2f).SetEase(Ease::Linear))
            .Join(Tweens::Fade(coin, 0.5f, 0.25f).SetEase(Ease::Linear))
            .OnComplete([o] {
                if (SfxManager::instance) SfxManager::instance->SFX_CurUp();
                o->localScale = {0, 0};
                o->localPosition = {0, 0};
            });
        mySQ = sq;
        co_await Seconds(0.025f);
    }
    co_await Seconds(0.25f);
    // Pay.
    if (CurencyManager::instance) CurencyManager::instance->DoCountCurrency(value);
    // Rewards started close together share the overlay, and each pays its own value: only the last one still
    // running closes it.
    if (--running_ > 0) co_return;
    if (imgBG) {
        Image* bg = imgBG;
        fadeOut_ = Tweens::Fade(bg, 0.f, 0.25f).SetEase(Ease::Linear).OnComplete([this, bg] {
            bg->color = kBackground;
            gameObject->SetActive(false);
        });
        mySQ = fadeOut_;
    } else {
        gameObject->SetActive(false);
    }
}

}  // namespace kf
