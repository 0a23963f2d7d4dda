// Escape, Back, Enter and Space as taps on the buttons that app/ names.
#include "shell/ScreenKeys.h"

#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Input.h"
#include "platform/Script.h"
#include "platform/UI.h"

namespace kf {

bool ScreenKeys::PressFirst(const std::vector<Target>& targets) {
    Engine& engine = Engine::Current();
    for (const Target& t : targets) {
        if (!t.button || !PressReaches(engine, *t.button) || (t.when && !t.when())) continue;
        auto* button = t.button->GetComponent<Button>();
        if (!button || !button->interactable) continue;
        button->Click();
        return true;
    }
    return false;
}

void ScreenKeys::Update() {
    // One press closes one thing: the press is used up whether or not a button took it, and a phone's escape key
    // that also reported itself as back counts once.
    const bool escape = Input::TakeKeyDown(Key::Escape);
    const bool back = Input::TakeKeyDown(Key::Back);
    if (escape || back) PressFirst(closeButtons);
    // Space keeps its own meaning elsewhere (the background's colours), so it is only read here, never used up.
    if ((Input::GetKeyDown(Key::Return) || Input::GetKeyDown(Key::Space)) && PressFirst(confirmButtons))
        (void)Input::TakeKeyDown(Key::Return);
}

}  // namespace kf
