// The cut-out check against the full screen rectangle, and the drop.
#include "shell/UiTaiTho.h"

#include "platform/Engine.h"

namespace kf {

bool UiTaiTho::HasCutOut(Vector2 screen, Rect safeArea) { return !(safeArea == Rect{0, 0, screen.x, screen.y}); }

void UiTaiTho::Awake() {
    Engine& e = Engine::Current();
    if (HasCutOut(e.camera.screenSize, e.SafeArea())) gameObject->localPosition.y -= kDrop;
}

}  // namespace kf
