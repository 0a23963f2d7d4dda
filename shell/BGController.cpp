// The background colour cycle: reset steps, the step change with its fades, and the space-key shortcut.
#include "shell/BGController.h"

#include <string>

#include "platform/GameObject.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Tween.h"
#include "platform/UI.h"

namespace kf {

Image* BGController::Background(int i) const {
    return i >= 0 && i < static_cast<int>(lstBG.size()) ? lstBG[i] : nullptr;
}

Image* BGController::Moon(int i) const {
    return i >= 0 && i < static_cast<int>(lstMoon.size()) ? lstMoon[i] : nullptr;
}

Vector2 BGController::MoonPlace(int step) const {
    Vector2 p = rectMoon ? rectMoon->localPosition : Vector2{};
    if (step >= 0 && step < static_cast<int>(lstXMoon.size())) p.x = lstXMoon[step];
    if (step >= 0 && step < static_cast<int>(lstYMoon.size())) p.y = lstYMoon[step];
    return p;
}

// The screen's lists are designer data; a mismatch is reported once and the missing pictures are simply skipped.
void BGController::CheckLists() {
    if (listsChecked_) return;
    listsChecked_ = true;
    const size_t steps = lstColor.size();
    if (steps == 0) Log::Warn("BGController: lstColor is empty, the background never changes colour");
    if (steps > lstXMoon.size())
        Log::Warn("BGController: " + std::to_string(steps) + " colours but the moon has only " +
                  std::to_string(lstXMoon.size()) + " places");
    if (lstBG.size() < steps || lstMoon.size() < steps)
        Log::Warn("BGController: fewer backgrounds or moons than colours (" + std::to_string(lstBG.size()) + ", " +
                  std::to_string(lstMoon.size()) + " for " + std::to_string(steps) + ")");
    if (!rectMoon) Log::Warn("BGController: no moon holder");
}

void BGController::LoadData() {
    CheckLists();
    isLoadDone = false;
    if (!isLoadSingle) {
        isLoadSingle = true;
        const float y0 = rectMoon ? rectMoon->localPosition.y : 0.f;
        for (float dy : {0.f, 150.f, 80.f, -150.f}) lstYMoon.push_back(y0 + dy);
    }
    StartRoutine(ResetSteps());
}

Routine BGController::ResetSteps() {
    idColor = 0;
    if (Image* bg = Background(0)) Tweens::Fade(bg, 1.f, 0);
    for (size_t i = 1; i < lstBG.size(); ++i) {
        if (lstBG[i]) Tweens::Fade(lstBG[i], 0.f, 0);
        co_await NextFrame();
    }
    for (Image* img : lstChangeColor) {
        if (img && !lstColor.empty()) Tweens::Tint(img, lstColor[0], 0);
        co_await NextFrame();
    }
    // A reset shows exactly the moon of step 0, whatever step the last game ended on: the other moons would
    // otherwise keep the alpha of that step over a background that is back at step 0.
    for (size_t i = 0; i < lstMoon.size(); ++i)
        if (lstMoon[i]) Tweens::Fade(lstMoon[i], i == 0 ? 1.f : 0.f, 0);
    if (rectMoon) Tweens::Move(rectMoon, MoonPlace(0), 0);
    isLoadDone = true;
}

void BGController::NextColor() {
    CheckLists();
    if (lstColor.empty()) return;
    idColor_old = idColor;
    ++idColor;
    if (idColor < static_cast<int>(lstColor.size())) {
        if (Image* bg = Background(idColor)) {
            // The new background covers the old one before the old one is hidden; the old one is the step before
            // the latest change when this fade ends, so a quick second step hides the right picture.
            Tweens::Fade(bg, 1.f, kStepSeconds).SetEase(Ease::Linear).OnComplete([this] {
                if (Image* old = Background(idColor_old)) Tweens::Fade(old, 0.f, 0);
            });
        }
    } else {
        idColor = 0;
        if (Image* bg = Background(0)) Tweens::Fade(bg, 1.f, kStepSeconds).SetEase(Ease::Linear);
        if (Image* old = Background(idColor_old)) Tweens::Fade(old, 0.f, kStepSeconds).SetEase(Ease::Linear);
    }
    for (Image* img : lstChangeColor)
        if (img) Tweens::Tint(img, lstColor[idColor], kStepSeconds).SetEase(Ease::Linear);
    if (Image* moon = Moon(idColor)) Tweens::Fade(moon, 1.f, kStepSeconds).SetEase(Ease::Linear);
    if (Image* moon = Moon(idColor_old)) Tweens::Fade(moon, 0.f, kStepSeconds).SetEase(Ease::Linear);
    if (rectMoon) Tweens::Move(rectMoon, MoonPlace(idColor), kStepSeconds).SetEase(Ease::Linear);
}

// A keyboard shortcut for stepping through the colours by hand, in every build.
void BGController::Update() {
    if (Input::GetKeyDown(Key::Space)) NextColor();
}

}  // namespace kf
