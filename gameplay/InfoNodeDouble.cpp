// The second tile of a double.
#include "gameplay/InfoNodeDouble.h"

#include "gameplay/GamePlayManager.h"
#include "gameplay/InfoNode.h"
#include "platform/GameObject.h"
#include "platform/Physics2D.h"
#include "platform/UI.h"

namespace kf {

// Places the second tile beside its parent and scores each touch on it, while the notes go through
// the parent's PlaySound, which lets them sound once for both halves.
void InfoNodeDouble::SetData(Sprite sprNore, int xPos, int sizeN) {
    isTouched = false;
    if (imgNote) {
        imgNote->sprite = sprNore;
        // Removes the fade that a touch on the previous layout left behind.
        imgNote->color = Color::White();
    }
    if (boxColl) {
        // Exactly as tall as the picture, without the parent's sizeBoxPlus margin.
        boxColl->size = {180, static_cast<float>(sizeN)};
        boxColl->offset = {0, static_cast<float>(sizeN / 2)};
    }
    if (rectNote) rectNote->SetSize({180, static_cast<float>(sizeN)});
    gameObject->localPosition = {static_cast<float>(xPos), 0};
}

void InfoNodeDouble::SetTheme(Sprite sprNore) {
    if (imgNote) imgNote->sprite = sprNore;
}

void InfoNodeDouble::PlaySound() {
    isTouched = true;
    if (noteParrent) noteParrent->PlaySound();
    if (imgNote) imgNote->color = Color::White().WithAlpha(0.15f);
    if (GamePlayManager::instance) GamePlayManager::instance->UpScore();
}

}  // namespace kf
