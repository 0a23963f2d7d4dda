// The star line: mode pictures at activation, the star flight, and the clean slots after a reset.
#include "outcome/StarLineManager.h"

#include "catalogue/DataManager.h"
#include "platform/GameObject.h"
#include "platform/Log.h"
#include "platform/UI.h"

namespace kf {

// Shows the stars earned during a game as a row of slots. Activation gives the slots and the
// flying star the pictures of the current mode; each ShowStar then counts one star and flies the
// single StarMove image to the next slot, which lights up on arrival. Deactivation empties the row
// for the next game.
void StarLineManager::OnEnable() {
    bool original = true;
    if (DataManager::instance) original = DataManager::instance->isModeOriginal;
    else Log::Warn("StarLineManager: no DataManager, showing the Original mode stars");
    const Sprite& on = original ? sprStar_On : sprCrow_On;
    const Sprite& off = original ? sprStar_Off : sprCrow_Offl;
    for (Image* img : lstStar_On)
        if (img) img->sprite = on;
    for (Image* img : lstStar_Off)
        if (img) img->sprite = off;
    if (StarMove) StarMove->sprite = on;
}

void StarLineManager::OnDisable() {
    // Stopped before the slots are cleared, so a flight in progress cannot light one after the
    // reset.
    flight_.Kill();
    iStar = 0;
    for (Image* img : lstStar_On)
        if (img) img->gameObject->SetActive(false);
}

void StarLineManager::ShowStar() {
    ++iStar;
    // iStar counts from 1 and slots from 0, so the first star goes to slot 0. A star beyond the
    // last slot is still counted, but only logged.
    const int slot = iStar - 1;
    if (!StarMove || slot < 0 || slot >= static_cast<int>(lstStar_On.size()) || !lstStar_On[slot]) {
        Log::Warn("StarLineManager: no slot for star " + std::to_string(iStar));
        return;
    }
    GameObject* mover = StarMove->gameObject;
    Image* image = StarMove;
    GameObject* target = lstStar_On[slot]->gameObject;
    const Vector2 slotPosition = target->WorldPosition();   // where the slot is now

    // The star grows and spins for 0.5 s, rests until 1.25 s, then flies and shrinks; the slot
    // lights at 1.75 s.
    flight_ = Tweens::Sequence();
    flight_.Append(Tweens::Move(mover, {0, -200}, 0))
        .Join(Tweens::Fade(image, 1.f, 0.5f).From(0.f).SetEase(Ease::Linear))
        .Join(Tweens::Scale(mover, 2.f, 0.5f).From(0.f).SetEase(Ease::Linear))
        // Two incremental half turns: one full turn in 0.5 s.
        .Join(Tweens::Rotate(mover, 180.f, 0.25f).From(0.f).SetEase(Ease::Linear).SetLoops(2, LoopType::Incremental))
        .AppendInterval(0.75f)
        .Append(Tweens::MoveWorld(mover, slotPosition, 0.5f).SetEase(Ease::InCirc))
        .Join(Tweens::Scale(mover, 1.f, 0.5f).SetEase(Ease::InCirc))
        .OnComplete([target, image] {
            target->SetActive(true);
            Tweens::Fade(image, 0.f, 0);
        });
    flight_.SetTarget(this);
}

}  // namespace kf
