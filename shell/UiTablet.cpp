// The tablet check and the canvas's new match weight, refitted at once.
#include "shell/UiTablet.h"

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/UI.h"

namespace kf {

// Judges the screen by shape alone and, for a squat one, makes the object's canvas match by
// height: 1200 x 1920 is exactly 1.6 and counts, as does any landscape screen, while 1080 x 1920
// (about 1.78) does not.
bool UiTablet::IsTablet(Vector2 screen) {
    if (screen.x <= 0 || screen.y <= 0) return false;
    return static_cast<double>(screen.y) / static_cast<double>(screen.x) <= static_cast<double>(kTabletRatio);
}

void UiTablet::Awake() {
    Engine& e = Engine::Current();
    if (!IsTablet(e.camera.screenSize)) return;
    auto* canvas = gameObject->GetComponent<Canvas>();
    if (!canvas) {
        Log::Warn("UiTablet on " + gameObject->name + ", which has no canvas: nothing to adapt");
        return;
    }
    canvas->screenMatchMode = Canvas::ScreenMatch::MatchWidthOrHeight;
    // 1 gives the height the whole weight, 0 the width.
    canvas->matchWidthOrHeight = 1.f;
    e.FitCanvas(*canvas);
}

}  // namespace kf
