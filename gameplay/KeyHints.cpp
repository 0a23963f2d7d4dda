// Which player sees the keys is decided once, as the count-down begins.
#include "gameplay/KeyHints.h"

#include "gameplay/KeyboardLanes.h"
#include "platform/GameObject.h"
#include "platform/Input.h"
#include "platform/UI.h"

namespace kf {

// Captions each lane with its two keys, such as "D ←", when Update sees the count-down's group
// become visible, and hides the hints if the last input was no key.
void KeyHints::Show() {
    const bool keyboard = Input::LastInputWasKey() && KeyboardLanes::instance;
    if (hints) hints->SetActive(keyboard);
    if (!keyboard) return;
    const LaneKeys& keys = KeyboardLanes::instance->keys;
    for (int lane = 0; lane < LaneKeys::kLanes && lane < static_cast<int>(lstKeys.size()); ++lane)
        if (Label* l = lstKeys[static_cast<size_t>(lane)])
            l->SetText(LaneKeys::ShownName(static_cast<int32_t>(keys.Get(lane, 0))) + " " +
                       LaneKeys::ShownName(static_cast<int32_t>(keys.Get(lane, 1))));
}

void KeyHints::Update() {
    const bool counting = countGroup && countGroup->alpha > 0;
    // Acts only on the change from hidden to shown, so touching the screen mid-count does not
    // remove the hints.
    if (counting && !counting_) Show();
    counting_ = counting;
}

}  // namespace kf
