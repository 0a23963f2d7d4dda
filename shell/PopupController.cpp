// The popup's scale and fade, the banner after the fade, and the close button.
#include "shell/PopupController.h"

#include "platform/GameObject.h"
#include "platform/Tween.h"
#include "platform/UI.h"
#include "shell/SfxManager.h"

namespace kf {

void PopupController::OnEnable() {
    if (!isSetup) {
        canvasG = gameObject->GetComponent<CanvasGroup>();
        Popup = gameObject->Child(0);
        isSetup = true;
    }
    if (Popup) Tweens::Scale(Popup, 1.f, kOpenSeconds).From(0.f).SetEase(Ease::Linear);
    if (canvasG) {
        Tweens::Fade(canvasG, 1.f, kOpenSeconds).From(0.f).SetEase(Ease::Linear).OnComplete([] {
            if (hooks.Show_Banner) hooks.Show_Banner();
        });
    } else if (hooks.Show_Banner) {
        // A popup laid out without its canvas group still gets its banner, at the same moment.
        Invoke([] {
            if (hooks.Show_Banner) hooks.Show_Banner();
        }, kOpenSeconds);
    }
}

void PopupController::OnDisable() {
    // Closed in mid-opening, the popup keeps no half-grown panel for its next opening.
    if (Popup) Tweens::Kill(Popup);
    if (canvasG) Tweens::Kill(canvasG);
    if (hooks.Hide_Banner) hooks.Hide_Banner();
}

void PopupController::Button_X_Click() {
    if (SfxManager::instance) SfxManager::instance->SFX_Click();
    gameObject->SetActive(false);
}

}  // namespace kf
