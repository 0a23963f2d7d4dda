// Box colliders, a point query and trigger-exit events. A game has a few dozen boxes, so the tests are plain and
// exact; the engine keeps the boxes in a registry in hierarchy order and caches their scene bounds.
#pragma once
#include <bit>
#include <cstdint>
#include <vector>

#include "platform/Component.h"
#include "platform/GameObject.h"
#include "platform/Math.h"

namespace kf {

class BoxCollider2D : public Component {
public:
    BoxCollider2D() { kinds_ |= kBoxCollider; }
    static constexpr Kind kKind = kBoxCollider;
    using KindClass = BoxCollider2D;
    Vector2 size{100, 100};    // in the object's own units
    Vector2 offset{0, 0};      // centre, from the object's origin
    // The box in scene space: the axis-aligned bounds of the transformed box. Always current; reused from the
    // last call (or pass) while its size, offset and transform chain are bit for bit what they were.
    [[nodiscard]] Rect SceneBounds() const;
    // The same, for one of a batch of reads that share a pass (nothing moves between them).
    [[nodiscard]] Rect SceneBounds(const TransformPass& pass) const { return CachedBounds(pass.Id()); }
    [[nodiscard]] bool ContainsScenePoint(Vector2 p) const;
    [[nodiscard]] bool Live() const;   // enabled, on an active object

private:
    friend class Engine;
    friend class Physics2D;
    // Enabled, and its object and every ancestor active: what the engine's passes count as a live box.
    [[nodiscard]] bool LiveInScene() const;
    // SceneBounds, reused while nothing it depends on has changed: the box's size and offset and the transform
    // chain's version (GameObject::TransformVersion), checked afresh on each `pass`.
    [[nodiscard]] const Rect& CachedBounds(uint64_t pass) const {
        const uint64_t version = gameObject->TransformVersion(pass);
        if (version == cachedVersion_ && SizeBits() == cachedSize_ && OffsetBits() == cachedOffset_ && cached_)
            return cachedBounds_;
        return Recompute(version);
    }
    [[nodiscard]] const Rect& Recompute(uint64_t version) const;
    [[nodiscard]] uint64_t SizeBits() const { return std::bit_cast<uint64_t>(size); }
    [[nodiscard]] uint64_t OffsetBits() const { return std::bit_cast<uint64_t>(offset); }
    // Bounds cover every point the exact test accepts only when no scale up the chain is zero or not finite
    // (a flattened box accepts a whole line through the inverse transform).
    [[nodiscard]] Rect ComputeBounds(bool& boundsCoverBox) const;

    mutable Rect cachedBounds_;
    mutable uint64_t cachedSize_ = 0, cachedOffset_ = 0;   // as bits
    mutable uint64_t cachedVersion_ = 0;
    mutable bool cached_ = false;
    mutable bool boundsCoverBox_ = false;
};

class Physics2D {
public:
    // The first collider containing the scene point, topmost (last in hierarchy order) first; nullptr when none.
    [[nodiscard]] static BoxCollider2D* OverlapPoint(Vector2 scenePoint);
    // Every collider containing the point, topmost first.
    [[nodiscard]] static std::vector<BoxCollider2D*> OverlapPointAll(Vector2 scenePoint);

private:
    // Visits the live boxes containing the point, topmost first, until `f` returns false.
    template <class F>
    static void Hits(Vector2 scenePoint, F&& f);
};

}  // namespace kf
