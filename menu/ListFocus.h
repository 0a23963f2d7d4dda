// The keyboard's focus on the level list: Up and Down move it from row to row (the list scrolls to keep it in view),
// a frame marks the focused row, and Enter presses the row's play button, or its unlock button on a locked row, as a
// tap would.
#pragma once

#include "platform/Component.h"

namespace kf {

class GameObject;
class ListLevelV2;

class ListFocus : public Component {
public:
    // --- designer-set ---
    ListLevelV2* list = nullptr;
    GameObject* highlight = nullptr;   // a child of the list's object, laid over the focused row; takes no presses

    int focus = -1;   // the focused entry; none until an arrow is pressed, and none again after a category change

    void MoveFocus(int delta);
    // Presses the focused row's play button (unlock button when the level is locked); false when nothing is focused
    // or the row's button cannot be pressed.
    bool PressFocused();

protected:
    void Update() override;

private:
    void KeepInView();
    void PlaceHighlight();
    int seenCategory_ = -1;
};

}  // namespace kf
