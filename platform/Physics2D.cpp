// Box bounds in scene space and the point query.
#include "platform/Physics2D.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/GameObject.h"

namespace kf {

bool BoxCollider2D::Live() const { return enabled && gameObject && gameObject->ActiveInHierarchy(); }

Rect BoxCollider2D::SceneBounds() const {
    const Vector2 h = size * 0.5f;
    const Vector2 corners[4] = {offset + Vector2{-h.x, -h.y}, offset + Vector2{h.x, -h.y}, offset + Vector2{h.x, h.y},
                                offset + Vector2{-h.x, h.y}};
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (auto c : corners) {
        const Vector2 p = gameObject->TransformPoint(c);
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

bool BoxCollider2D::ContainsScenePoint(Vector2 p) const {
    const Vector2 local = gameObject->InverseTransformPoint(p) - offset;
    return std::abs(local.x) <= size.x * 0.5f && std::abs(local.y) <= size.y * 0.5f;
}

std::vector<BoxCollider2D*> Physics2D::OverlapPointAll(Vector2 p) {
    auto boxes = Engine::Current().Colliders();
    std::vector<BoxCollider2D*> out;
    for (auto it = boxes.rbegin(); it != boxes.rend(); ++it)
        if ((*it)->ContainsScenePoint(p)) out.push_back(*it);
    return out;
}

BoxCollider2D* Physics2D::OverlapPoint(Vector2 p) {
    auto boxes = Engine::Current().Colliders();
    for (auto it = boxes.rbegin(); it != boxes.rend(); ++it)
        if ((*it)->ContainsScenePoint(p)) return *it;
    return nullptr;
}

}  // namespace kf
