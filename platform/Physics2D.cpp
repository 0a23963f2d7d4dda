// Box bounds in scene space (fresh and cached) and the point query over the engine's collider registry.
#include "platform/Physics2D.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "platform/Engine.h"
#include "platform/GameObject.h"

namespace kf {

bool BoxCollider2D::Live() const { return enabled && gameObject && gameObject->ActiveInHierarchy(); }

bool BoxCollider2D::LiveInScene() const {
    if (!enabled || !gameObject) return false;
    if (GameObject::ActivitySettled()) return gameObject->ActiveInHierarchy();
    for (const GameObject* o = gameObject; o; o = o->Parent())
        if (!o->ActiveInHierarchy()) return false;
    return true;
}

namespace {
Rect CornerBounds(const Vector2 (&c)[4]) {
    // In corner order from these starting values, as always: NaN and values beyond them come out as they did.
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (auto p : c) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}
}  // namespace

Rect BoxCollider2D::ComputeBounds(bool& boundsCoverBox) const {
    // The same steps as GameObject::TransformPoint, one level at a time for all four corners, so the result is bit
    // for bit what four separate TransformPoint calls give. Until a level turns, x and y go through separate, equal
    // steps, so corners that share an x (or a y) share its result: two values per axis stand for the four corners.
    const Vector2 h = size * 0.5f;
    float xs[2] = {offset.x + -h.x, offset.x + h.x};
    float ys[2] = {offset.y + -h.y, offset.y + h.y};
    Vector2 c[4];
    bool turned = false;
    // The chain's flags are those of this pass (CachedBounds has just taken its version): a chain that never turns,
    // the usual case, needs only the multiply-adds.
    if (!gameObject->ChainTurns()) {
        boundsCoverBox = !gameObject->ChainFlattens();
        for (const GameObject* o = gameObject; o; o = o->Parent()) {
            const Vector2 s = o->localScale;
            const Vector2 t = o->localPosition;
            for (float& x : xs) x = x * s.x + t.x;
            for (float& y : ys) y = y * s.y + t.y;
        }
        // The corners' x in order are xs0, xs1, xs1, xs0 and their y ys0, ys0, ys1, ys1. A running min (or max)
        // that meets a value it has already met is unchanged, NaN included (std::min keeps its first argument
        // unless the second is less), so two steps per axis give what the four-corner loop gives.
        const float minX = std::min(std::min(1e30f, xs[0]), xs[1]);
        const float maxX = std::max(std::max(-1e30f, xs[0]), xs[1]);
        const float minY = std::min(std::min(1e30f, ys[0]), ys[1]);
        const float maxY = std::max(std::max(-1e30f, ys[0]), ys[1]);
        return {minX, minY, maxX - minX, maxY - minY};
    }
    boundsCoverBox = true;
    for (const GameObject* o = gameObject; o; o = o->Parent()) {
        const Vector2 s = o->localScale;
        const Vector2 t = o->localPosition;
        if (s.x == 0 || s.y == 0 || !std::isfinite(s.x) || !std::isfinite(s.y)) boundsCoverBox = false;
        const float degrees = o->localRotation;
        if (!turned && degrees == 0) {
            for (float& x : xs) x = x * s.x + t.x;
            for (float& y : ys) y = y * s.y + t.y;
            continue;
        }
        if (!turned) {
            c[0] = {xs[0], ys[0]};
            c[1] = {xs[1], ys[0]};
            c[2] = {xs[1], ys[1]};
            c[3] = {xs[0], ys[1]};
            turned = true;
        }
        if (degrees == 0) {
            for (auto& p : c) p = p * s + t;
        } else {
            const float r = degrees * std::numbers::pi_v<float> / 180.f;
            const float cs = std::cos(r), sn = std::sin(r);
            for (auto& p : c) {
                const Vector2 v = p * s;
                p = Vector2{v.x * cs - v.y * sn, v.x * sn + v.y * cs} + t;
            }
        }
    }
    if (!turned) {
        c[0] = {xs[0], ys[0]};
        c[1] = {xs[1], ys[0]};
        c[2] = {xs[1], ys[1]};
        c[3] = {xs[0], ys[1]};
    }
    return CornerBounds(c);
}

Rect BoxCollider2D::SceneBounds() const { return CachedBounds(GameObject::NewTransformPass()); }

const Rect& BoxCollider2D::Recompute(uint64_t version) const {
    cachedBounds_ = ComputeBounds(boundsCoverBox_);
    cachedVersion_ = version;
    cachedSize_ = SizeBits();
    cachedOffset_ = OffsetBits();
    cached_ = true;
    return cachedBounds_;
}

bool BoxCollider2D::ContainsScenePoint(Vector2 p) const {
    const Vector2 local = gameObject->InverseTransformPoint(p) - offset;
    return std::abs(local.x) <= size.x * 0.5f && std::abs(local.y) <= size.y * 0.5f;
}

template <class F>
void Physics2D::Hits(Vector2 p, F&& f) {
    Engine& engine = Engine::Current();
    engine.OrderColliders();
    const uint64_t pass = GameObject::NewTransformPass();
    const auto& boxes = engine.colliders_;
    for (size_t i = boxes.size(); i-- > 0;) {
        BoxCollider2D* box = boxes[i];
        if (!box->LiveInScene()) continue;
        // The bounds only pass over boxes that are clearly elsewhere; the exact test decides. The margin covers
        // the rounding of the forward transform against the inverse one, for a point on an edge.
        const Rect& b = box->CachedBounds(pass);
        if (box->boundsCoverBox_) {
            const float scale = std::max({std::abs(p.x), std::abs(p.y), std::abs(b.x), std::abs(b.y),
                                          std::abs(b.x + b.w), std::abs(b.y + b.h)});
            const float margin = 1e-3f * (1.f + scale);
            if (p.x < b.x - margin || p.x > b.x + b.w + margin || p.y < b.y - margin || p.y > b.y + b.h + margin)
                continue;
        }
        if (box->ContainsScenePoint(p) && !f(box)) return;
    }
}

std::vector<BoxCollider2D*> Physics2D::OverlapPointAll(Vector2 p) {
    std::vector<BoxCollider2D*> out;
    Hits(p, [&](BoxCollider2D* box) {
        out.push_back(box);
        return true;
    });
    return out;
}

BoxCollider2D* Physics2D::OverlapPoint(Vector2 p) {
    BoxCollider2D* found = nullptr;
    Hits(p, [&](BoxCollider2D* box) {
        found = box;
        return false;
    });
    return found;
}

}  // namespace kf
