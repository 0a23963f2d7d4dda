// Box colliders, a point query and trigger-exit events. A game has a few dozen boxes, so this is plain and exact.
#pragma once
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"

namespace kf {

class BoxCollider2D : public Component {
public:
    Vector2 size{100, 100};    // in the object's own units
    Vector2 offset{0, 0};      // centre, from the object's origin
    // The box in scene space: the axis-aligned bounds of the transformed box.
    [[nodiscard]] Rect SceneBounds() const;
    [[nodiscard]] bool ContainsScenePoint(Vector2 p) const;
    [[nodiscard]] bool Live() const;   // enabled, on an active object
};

class Physics2D {
public:
    // The first collider containing the scene point, topmost (last in hierarchy order) first; nullptr when none.
    [[nodiscard]] static BoxCollider2D* OverlapPoint(Vector2 scenePoint);
    // Every collider containing the point, topmost first.
    [[nodiscard]] static std::vector<BoxCollider2D*> OverlapPointAll(Vector2 scenePoint);
};

}  // namespace kf
