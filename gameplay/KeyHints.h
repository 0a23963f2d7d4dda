// The lane keys at the bottom of the lanes during the count-down of a keyboard player's game: a player whose last
// press before the count-down was a key (not a finger or the mouse). They sit in the count-down's group, so they
// fade out with its last picture.
#pragma once
#include <vector>

#include "platform/Component.h"

namespace kf {

class CanvasGroup;
class GameObject;
class Label;

class KeyHints : public Component {
public:
    // --- designer-set ---
    CanvasGroup* countGroup = nullptr;   // the count-down's group: shown (alpha above 0) while it counts
    GameObject* hints = nullptr;         // the four keycaps, under the count-down's group
    std::vector<Label*> lstKeys;         // their captions, lanes left to right

protected:
    void Update() override;

private:
    void Show();
    bool counting_ = false;
};

}  // namespace kf
