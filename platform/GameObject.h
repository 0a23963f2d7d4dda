// Scene objects: a name, a tag, an active flag, owned children, a transform and, for UI objects, a rectangle.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"

namespace kf {

// The rectangle of a UI object, as anchors in the parent's rectangle, a pivot and a size delta.
// With both anchors at one point the size delta is simply the size.
struct RectTransform {
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 sizeDelta{100, 100};
};

// One look at the scene's transforms, shared by a batch of reads between which nothing moves (no script code runs
// between them): each transform chain is compared with its copy once for the whole batch, not once per read. A
// pass taken before a move must not be used after it: take a new one.
class TransformPass {
public:
    TransformPass();
    [[nodiscard]] uint64_t Id() const { return id_; }
private:
    uint64_t id_;
};

class GameObject {
public:
    explicit GameObject(std::string name = "GameObject");
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    std::string name;
    std::string tag;

    // --- hierarchy ---
    [[nodiscard]] GameObject* Parent() const { return parent_; }
    [[nodiscard]] const std::vector<std::unique_ptr<GameObject>>& Children() const { return children_; }
    [[nodiscard]] GameObject* Child(size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
    [[nodiscard]] size_t ChildCount() const { return children_.size(); }
    // Makes a new child at the end of the children; it starts active (active in the hierarchy if this object is).
    GameObject* AddChild(std::string childName, bool active = true);
    // Moves this object under another parent (at the end), keeping its local values.
    void SetParent(GameObject* newParent);
    [[nodiscard]] int SiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling() { SetSiblingIndex(static_cast<int>(parent_ ? parent_->children_.size() : 0) - 1); }
    // First object named `n` in this subtree (this object included), depth first in hierarchy order, active or not.
    [[nodiscard]] GameObject* Find(std::string_view n);
    // A path of child names from this object, "Panel/Buttons/Home".
    [[nodiscard]] GameObject* FindPath(std::string_view path);
    [[nodiscard]] bool IsAncestorOf(const GameObject* other) const;

    // --- activation ---
    [[nodiscard]] bool activeSelf() const { return activeSelf_; }
    [[nodiscard]] bool ActiveInHierarchy() const { return activeInHierarchy_; }
    // Activation propagates: the whole subtree is active in the hierarchy before the first hook runs; then parents'
    // hooks run before their children's. On deactivation children's hooks run before their parents'. Deactivation
    // stops the timed steps of every component that goes inactive.
    void SetActive(bool active);

    // --- transform (local to the parent; rotation in degrees, counter-clockwise) ---
    Vector2 localPosition{0, 0};
    float localRotation = 0;
    Vector2 localScale{1, 1};
    [[nodiscard]] Vector2 TransformPoint(Vector2 local) const;       // this object's space -> scene
    [[nodiscard]] Vector2 InverseTransformPoint(Vector2 scene) const;  // scene -> this object's space
    [[nodiscard]] Vector2 WorldPosition() const { return parent_ ? parent_->TransformPoint(localPosition) : localPosition; }
    void SetWorldPosition(Vector2 p) { localPosition = parent_ ? parent_->InverseTransformPoint(p) : p; }
    [[nodiscard]] Vector2 LossyScale() const;

    // --- UI rectangle ---
    bool isUI = false;
    // Its pictures (and its children's) are an ornament's that keeps moving on its own (a drifting cloud, a pulse, a
    // spinner): a window may show their motion at a lower rate than the rest of the screen's.
    bool ornament = false;
    RectTransform rect;
    // The rectangle's size, resolved against the parent's for stretched anchors.
    [[nodiscard]] Vector2 Size() const;
    void SetSize(Vector2 size);   // keeps anchors; sets the size delta so the size becomes `size`
    // The position of the pivot relative to the anchor reference point, as in layout tools.
    [[nodiscard]] Vector2 AnchoredPosition() const;
    void SetAnchoredPosition(Vector2 p);
    // The rectangle in this object's own space: lower-left corner at -pivot * size.
    [[nodiscard]] Rect LocalRect() const;
    // Does this UI rectangle contain the scene point? (rotation and scale included)
    [[nodiscard]] bool ContainsScenePoint(Vector2 scenePoint) const;

    // --- components ---
    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = owned.get();
        if constexpr (std::is_base_of_v<Singleton<T>, T>) Singleton<T>::Claim(raw);
        Attach(std::move(owned));
        return raw;
    }
    template <class T>
    [[nodiscard]] T* GetComponent() const {
        if constexpr (requires { T::kKind; }) {
            // An engine kind: its bit rules out objects and components without one; the kind's own class needs
            // no cast at all.
            if (!(componentKinds_ & T::kKind)) return nullptr;
            for (auto& c : components_) {
                if (!c->Is(T::kKind)) continue;
                if constexpr (std::is_same_v<T, typename T::KindClass>) return static_cast<T*>(c.get());
                else if (auto* t = dynamic_cast<T*>(c.get())) return t;
            }
            return nullptr;
        } else {
            for (auto& c : components_)
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
            return nullptr;
        }
    }
    // Has this object a component of an engine kind (Component::Kind)?
    [[nodiscard]] bool HasKind(Component::Kind k) const { return (componentKinds_ & k) != 0; }
    template <class T>
    [[nodiscard]] T* GetComponentInParent() const {
        for (const GameObject* o = this; o; o = o->parent_)
            if (auto* t = o->GetComponent<T>()) return t;
        return nullptr;
    }
    template <class T>
    [[nodiscard]] T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (auto* t = GetComponent<T>()) return t;
        for (auto& ch : children_)
            if (auto* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        for (auto& ch : children_) ch->GetComponentsInChildren<T>(out, includeInactive);
    }
    [[nodiscard]] const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

    // Destroyed at the end of the frame (at once when no frame is running); its hooks run as for deactivation.
    void Destroy();
    [[nodiscard]] bool IsDestroyed() const { return destroyPending_; }

private:
    friend class Engine;
    friend class BoxCollider2D;
    friend class Physics2D;
    friend class TransformPass;
    void Attach(std::unique_ptr<Component> c);
    void Retire();
    void RetireComponents();
    void PropagateActive(bool parentActive);
    void MarkActive();
    void RunEnableHooks();
    [[nodiscard]] Vector2 ParentSize() const;
    [[nodiscard]] Vector2 AnchorReference() const;
    // The engine keeps its box colliders in hierarchy order; a subtree without any is passed over when that order
    // is recovered, and moving one does not disturb it.
    void AddSubtreeColliders(int delta);
    void ColliderOrderChanged() const;
    // A number that changes whenever this object's scene transform (its own local values, its parent, or anything
    // up the chain) differs from when it was last looked at. The transform fields are plain data that anything may
    // write, so the check compares them with a copy; `pass` memoises the answer over one query (or one
    // TransformPass), during which no hook runs, so shared ancestors are compared once.
    [[nodiscard]] uint64_t TransformVersion(uint64_t pass) const {
        return seen_.pass == pass ? seen_.version : CheckTransform(pass);
    }
    [[nodiscard]] uint64_t CheckTransform(uint64_t pass) const;
    // The rare cases, kept out of CheckTransform's way: a parent not yet looked at in this pass, and a new version.
    [[gnu::noinline]] uint64_t CheckChain(uint64_t pass) const;
    [[gnu::noinline]] void Renew(uint64_t parentVersion) const;
    // Up the chain from this object, as of its last TransformVersion: does a level turn, is a scale zero or not
    // finite? (What the box bounds need to know before they walk the chain.)
    [[nodiscard]] bool ChainTurns() const { return seen_.turns; }
    [[nodiscard]] bool ChainFlattens() const { return seen_.flattens; }
    // A fresh `pass` for TransformVersion: every query that reads cached bounds takes one.
    [[nodiscard]] static uint64_t NewTransformPass();
    // Every object's activeInHierarchy_ agrees with its ancestors' except while a deactivation walks down a subtree
    // (its hooks included); then the engine's passes ask each ancestor.
    [[nodiscard]] static bool ActivitySettled() { return deactivationsRunning_ == 0; }
    static inline int deactivationsRunning_ = 0;   // nested when a hook deactivates something else

    GameObject* parent_ = nullptr;
    std::vector<std::unique_ptr<GameObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    std::vector<uint64_t> componentSerials_;   // the engine's creation number of each component, in step with it
    uint8_t componentKinds_ = 0;               // the Component::Kind bits of its components (never taken off one)
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool hooksPending_ = false;   // marked active by an activation whose walk has not reached this object yet
    bool destroyPending_ = false;
    bool retired_ = false;
    int subtreeColliders_ = 0;
    // The local values as bits, so the check is a few integer compares.
    struct TransformSeen {
        uint64_t position = 0, scale = 0;
        uint32_t rotation = 0;
        bool valid = false;
        bool turns = false, flattens = false;   // this level or one above it
        const GameObject* parent = nullptr;
        uint64_t parentVersion = 0;
        uint64_t version = 0;
        uint64_t pass = 0;   // passes count from 1: never looked at yet
    };
    mutable TransformSeen seen_;
};

}  // namespace kf
