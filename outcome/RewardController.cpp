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

void RewardController::OnDisable() { mySQ.Kill(); }

void RewardController::ShowReward(int type, int value) {
    // A reward cut short during its fade-out leaves the background half faded; it always opens at its colour.
    if (imgBG) imgBG->color = kBackground;
    gameObject->SetActive(true);
    if (SfxManager::instance) SfxManager::instance->SFX_CurShow();
    StartRoutine(RewardSequence(type, value));
}

Routine RewardController::RewardSequence(int type, int value) {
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
    if (imgBG) {
        Image* bg = imgBG;
        mySQ = Tweens::Fade(bg, 0.f, 0.25f).SetEase(Ease::Linear).OnComplete([this, bg] {
            bg->color = kBackground;
            gameObject->SetActive(false);
        });
    } else {
        gameObject->SetActive(false);
    }
}

}  // namespace kf
