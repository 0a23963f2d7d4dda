// Group alpha, list clipping and the object-to-pixels map of one object, as every renderer needs them.
#include "platform/ScreenPlacement.h"

#include <algorithm>

#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/ScrollList.h"
#include "platform/UI.h"

namespace kf {

bool PlaceOnScreen(const Engine& engine, const GameObject& o, Vector2 offset, ScreenPlacement& out) {
    // Group alphas multiply down the tree; a clipping list above the object clips it to the list's view.
    out = {};
    const GameObject* clipper = nullptr;
    for (const GameObject* p = &o; p; p = p->Parent()) {
        for (const auto& c : p->Components()) {
            if (auto* g = dynamic_cast<const CanvasGroup*>(c.get())) out.alpha *= g->alpha;
            else if (auto* l = dynamic_cast<const ScrollList*>(c.get()); l && l->clip && p != &o && !clipper) clipper = p;
        }
    }
    if (out.alpha <= 0) return false;

    auto toScreen = [&](const GameObject& g, Vector2 local) { return engine.camera.WorldToScreenPoint(g.TransformPoint(local)) + offset; };
    if (clipper) {
        const Rect lr = clipper->LocalRect();
        float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
        for (Vector2 corner : {Vector2{lr.x, lr.y}, Vector2{lr.x + lr.w, lr.y}, Vector2{lr.x, lr.y + lr.h}, Vector2{lr.x + lr.w, lr.y + lr.h}}) {
            const Vector2 s = toScreen(*clipper, corner);
            minX = std::min(minX, s.x); minY = std::min(minY, s.y); maxX = std::max(maxX, s.x); maxY = std::max(maxY, s.y);
        }
        out.clipped = true;
        out.clipMinX = minX; out.clipMinY = minY; out.clipMaxX = maxX; out.clipMaxY = maxY;
    }
    const Vector2 origin = toScreen(o, {0, 0});
    out.map = {origin, toScreen(o, {1, 0}) - origin, toScreen(o, {0, 1}) - origin};
    return true;
}

}  // namespace kf
