// Where a UI or scene object lands on the output: its group alpha, the screen bounds of the clipping list it sits in,
// and the map from its own units to output pixels. Shared by the backends' renderers, which draw from it.
#pragma once
#include "platform/Math.h"

namespace kf {

class Engine;
class GameObject;

// Object space -> output pixels.
struct ScreenAffine {
    Vector2 origin, ax, ay;
    [[nodiscard]] Vector2 operator()(Vector2 p) const { return origin + ax * p.x + ay * p.y; }
};

struct ScreenPlacement {
    float alpha = 1.f;        // the CanvasGroup alphas from the object up, multiplied
    bool clipped = false;     // inside a clipping ScrollList (not the list itself)
    float clipMinX = 0, clipMinY = 0, clipMaxX = 0, clipMaxY = 0;   // that list's bounds in output pixels
    ScreenAffine map;
};

// `offset` is added to every screen point (the viewport's top-left in the output). False when the object's alpha
// leaves nothing to draw.
[[nodiscard]] bool PlaceOnScreen(const Engine& engine, const GameObject& o, Vector2 offset, ScreenPlacement& out);

}  // namespace kf
