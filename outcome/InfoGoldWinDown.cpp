// A gold note: sized to one tile unit, reset before each rain, burst by a touch.
#include "outcome/InfoGoldWinDown.h"

#include "gameplay/GamePlayManager.h"
#include "outcome/GoldWinDown.h"
#include "platform/GameObject.h"
#include "platform/Physics2D.h"
#include "platform/Random.h"
#include "platform/Tween.h"
#include "platform/UI.h"

namespace kf {

void InfoGoldWinDown::Take() {
    if (imgGold) Gold = imgGold->gameObject;
    imgNoteGold = gameObject->GetComponent<Image>();
    box_ = gameObject->GetComponent<BoxCollider2D>();
}

void InfoGoldWinDown::Start() {
    Take();
    const int unit = GamePlayManager::instance ? GamePlayManager::instance->sizeNode : 0;
    gameObject->SetSize({180.f, static_cast<float>(unit)});
    if (box_) {
        box_->size = {180.f, static_cast<float>(unit)};
        box_->offset = {0.f, static_cast<float>(unit / 2)};
    }
}

void InfoGoldWinDown::LoadData() {
    // The first rain resets a note on the frame it is activated, before its Start.
    if (!imgNoteGold) Take();
    collected_ = false;
    if (Random::Range(0, 5) == 4) {
        gameObject->SetActive(false);
        return;
    }
    if (box_) box_->enabled = true;
    if (imgGold) Tweens::Fade(imgGold, 1.f, 0);
    if (Gold) Tweens::Scale(Gold, 1.f, 0);
    if (imgNoteGold) Tweens::Fade(imgNoteGold, 1.f, 0);
}

void InfoGoldWinDown::CollGold() {
    // Counting the same coin twice would pay gold that was never on screen: the note stops answering until the
    // next rain resets it.
    if (collected_) return;
    collected_ = true;
    if (box_) box_->enabled = false;
    if (imgGold) Tweens::Fade(imgGold, 0.f, 0.25f).SetEase(Ease::Linear);
    if (Gold) Tweens::Scale(Gold, 1.5f, 0.25f).SetEase(Ease::Linear);
    if (imgNoteGold) Tweens::Fade(imgNoteGold, 0.f, 0);
    if (GoldWinDown::instance) GoldWinDown::instance->UpGoldTaped();
}

}  // namespace kf
