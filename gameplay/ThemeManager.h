// The pictures of one tile theme and the extra height of a held bar under the finger.
#pragma once
#include "platform/Component.h"
#include "platform/Sprites.h"

namespace kf {

class ThemeManager : public Component, public Singleton<ThemeManager> {
public:
    // Designer-set.
    Sprite Node_Default, Node_Long, Node_Tap;
    int distanceHand = 0;

    // Puts this theme on every pool tile.
    void LoadData();
};

}  // namespace kf
