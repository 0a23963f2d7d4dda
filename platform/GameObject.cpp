// The scene tree: hierarchy edits, activation propagation, transforms and UI rectangles.
#include "platform/GameObject.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "platform/Engine.h"
#include "platform/Tween.h"

namespace kf {

GameObject::GameObject(std::string n) : name(std::move(n)) {}

GameObject::~GameObject() {
    Retire();
    while (!children_.empty()) children_.pop_back();
    auto* engine = Engine::CurrentOrNull();
    for (auto it = components_.rbegin(); it != components_.rend(); ++it) {
        if (!engine) break;
        engine->Unregister(it->get());
        engine->tweens().KillTarget(it->get());
    }
    if (engine) engine->tweens().KillTarget(this);
    components_.clear();
    componentSerials_.clear();
}

void GameObject::Retire() {
    if (retired_) return;
    // The whole subtree is deactivated while every object in it still exists, so OnDisable hooks may still reach
    // their children; then every component is destroyed, children first.
    destroyPending_ = true;
    PropagateActive(false);
    RetireComponents();
}

void GameObject::RetireComponents() {
    retired_ = true;
    destroyPending_ = true;
    for (auto& c : children_) c->RetireComponents();
    for (auto it = components_.rbegin(); it != components_.rend(); ++it) (*it)->DoDestroy();
}

GameObject* GameObject::AddChild(std::string childName, bool active) {
    auto child = std::make_unique<GameObject>(std::move(childName));
    GameObject* raw = child.get();
    raw->parent_ = this;
    raw->isUI = isUI;
    raw->activeSelf_ = active;
    children_.push_back(std::move(child));
    raw->PropagateActive(activeInHierarchy_);
    return raw;
}

void GameObject::SetParent(GameObject* newParent) {
    if (!parent_ || !newParent || newParent == parent_ || IsAncestorOf(newParent)) return;
    auto& siblings = parent_->children_;
    auto it = std::find_if(siblings.begin(), siblings.end(), [&](auto& c) { return c.get() == this; });
    std::unique_ptr<GameObject> self = std::move(*it);
    siblings.erase(it);
    const int boxes = subtreeColliders_;
    if (boxes) parent_->AddSubtreeColliders(-boxes);
    parent_ = newParent;
    newParent->children_.push_back(std::move(self));
    if (boxes) {
        newParent->AddSubtreeColliders(boxes);
        ColliderOrderChanged();
    }
    PropagateActive(newParent->activeInHierarchy_);
}

int GameObject::SiblingIndex() const {
    if (!parent_) return 0;
    const auto& s = parent_->children_;
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i].get() == this) return static_cast<int>(i);
    return -1;
}

void GameObject::SetSiblingIndex(int index) {
    if (!parent_) return;
    auto& s = parent_->children_;
    const int from = SiblingIndex();
    index = std::clamp(index, 0, static_cast<int>(s.size()) - 1);
    if (from == index) return;
    auto self = std::move(s[static_cast<size_t>(from)]);
    s.erase(s.begin() + from);
    s.insert(s.begin() + index, std::move(self));
    if (subtreeColliders_) ColliderOrderChanged();
}

void GameObject::AddSubtreeColliders(int delta) {
    for (GameObject* o = this; o; o = o->parent_) o->subtreeColliders_ += delta;
}

void GameObject::ColliderOrderChanged() const {
    if (auto* e = Engine::CurrentOrNull()) e->colliderOrderDirty_ = true;
}

GameObject* GameObject::Find(std::string_view n) {
    if (name == n) return this;
    for (auto& c : children_)
        if (auto* f = c->Find(n)) return f;
    return nullptr;
}

GameObject* GameObject::FindPath(std::string_view path) {
    GameObject* at = this;
    while (!path.empty() && at) {
        const auto slash = path.find('/');
        const auto part = path.substr(0, slash);
        GameObject* next = nullptr;
        for (auto& c : at->children_)
            if (c->name == part) { next = c.get(); break; }
        at = next;
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return at;
}

bool GameObject::IsAncestorOf(const GameObject* other) const {
    for (const GameObject* o = other; o; o = o->parent_)
        if (o == this) return true;
    return false;
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    PropagateActive(parent_ ? parent_->activeInHierarchy_ : false);
}

void GameObject::PropagateActive(bool parentActive) {
    const bool now = parentActive && activeSelf_ && !destroyPending_;
    if (now == activeInHierarchy_) {
        // Marked active by an activation still walking, and moved by a hook before the walk reached it.
        if (now && hooksPending_) RunEnableHooks();
        return;
    }
    if (now) {
        // The whole subtree is marked active before any hook runs, so a parent's OnEnable that starts work on a
        // child (a routine, a tween, a query of active objects) finds the child active. The hooks then run
        // parents first; a hook that deactivates an object not yet reached takes it out of the walk.
        MarkActive();
        RunEnableHooks();
    } else {
        // Until this walk and its hooks are done, an object below may still read active under an inactive parent.
        struct Walking {
            Walking() { ++deactivationsRunning_; }
            ~Walking() { --deactivationsRunning_; }
        } walking;
        activeInHierarchy_ = false;
        hooksPending_ = false;
        if (!components_.empty())
            if (auto* e = Engine::CurrentOrNull()) e->SetUpdatable(*this, false);
        for (size_t i = 0; i < children_.size(); ++i) children_[i]->PropagateActive(false);
        for (size_t i = components_.size(); i-- > 0;) components_[i]->DoDisable();
    }
}

void GameObject::MarkActive() {
    activeInHierarchy_ = true;
    hooksPending_ = true;
    if (!components_.empty())
        if (auto* e = Engine::CurrentOrNull()) e->SetUpdatable(*this, true);
    for (auto& c : children_)
        if (c->activeSelf_ && !c->destroyPending_ && !c->activeInHierarchy_) c->MarkActive();
}

void GameObject::RunEnableHooks() {
    // An object that a hook activated on its own (or a child added during the walk, which activates at once) has
    // run its hooks already and is passed over when the walk reaches it.
    hooksPending_ = false;
    for (size_t i = 0; i < components_.size() && activeInHierarchy_; ++i) {
        components_[i]->DoAwake();
        if (activeInHierarchy_) components_[i]->DoEnable();
    }
    for (size_t i = 0; i < children_.size() && activeInHierarchy_; ++i)
        if (children_[i]->activeInHierarchy_ && children_[i]->hooksPending_) children_[i]->RunEnableHooks();
}

void GameObject::Attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->gameObject = this;
    componentKinds_ |= raw->kinds_;
    components_.push_back(std::move(c));
    auto* e = Engine::CurrentOrNull();
    componentSerials_.push_back(e ? e->Register(raw) : 0);
    if (!activeInHierarchy_) return;   // Awake waits for the first activation, so screens are built inactive
    raw->DoAwake();
    if (activeInHierarchy_) raw->DoEnable();
}

void GameObject::Destroy() {
    if (destroyPending_) return;
    if (auto* e = Engine::CurrentOrNull()) e->DestroyLater(this);
}

// --- transforms ---

namespace {
Vector2 Rotate(Vector2 v, float degrees) {
    if (degrees == 0) return v;
    const float r = degrees * std::numbers::pi_v<float> / 180.f;
    const float c = std::cos(r), s = std::sin(r);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}
}  // namespace

namespace {
uint64_t lastTransformVersion = 0;
uint64_t lastTransformPass = 0;
}  // namespace

uint64_t GameObject::NewTransformPass() { return ++lastTransformPass; }

TransformPass::TransformPass() : id_(GameObject::NewTransformPass()) {}

uint64_t GameObject::CheckTransform(uint64_t pass) const {
    // The usual case, with the parent already looked at in this pass and nothing changed, stays a leaf: no call,
    // no stack frame. Anything else goes the long way.
    uint64_t parentVersion = 0;
    if (parent_) {
        if (parent_->seen_.pass != pass) [[unlikely]] return CheckChain(pass);
        parentVersion = parent_->seen_.version;
    }
    // Bit for bit, so a version that holds means every input of the scene transform is exactly as it was.
    if (seen_.position != std::bit_cast<uint64_t>(localPosition) || seen_.scale != std::bit_cast<uint64_t>(localScale) ||
        seen_.rotation != std::bit_cast<uint32_t>(localRotation) || seen_.parent != parent_ ||
        seen_.parentVersion != parentVersion || !seen_.valid) [[unlikely]]
        Renew(parentVersion);
    seen_.pass = pass;
    return seen_.version;
}

uint64_t GameObject::CheckChain(uint64_t pass) const {
    (void)parent_->CheckTransform(pass);
    return CheckTransform(pass);   // the parent is current now
}

void GameObject::Renew(uint64_t parentVersion) const {
    seen_.position = std::bit_cast<uint64_t>(localPosition);
    seen_.scale = std::bit_cast<uint64_t>(localScale);
    seen_.rotation = std::bit_cast<uint32_t>(localRotation);
    seen_.parent = parent_;
    seen_.parentVersion = parentVersion;
    seen_.version = ++lastTransformVersion;   // unique across objects, so a new parent never matches by chance
    seen_.valid = true;
    // As the bounds test them: a rotation that is not == 0 turns (NaN included), and a scale that is zero or not
    // finite flattens.
    const Vector2 sc = localScale;
    seen_.turns = !(localRotation == 0) || (parent_ && parent_->seen_.turns);
    seen_.flattens = sc.x == 0 || sc.y == 0 || !std::isfinite(sc.x) || !std::isfinite(sc.y) ||
                     (parent_ && parent_->seen_.flattens);
}

Vector2 GameObject::TransformPoint(Vector2 local) const {
    // This level first, then each parent's, up to the root.
    Vector2 p = local;
    for (const GameObject* o = this; o; o = o->parent_) p = Rotate(p * o->localScale, o->localRotation) + o->localPosition;
    return p;
}

Vector2 GameObject::InverseTransformPoint(Vector2 scene) const {
    Vector2 p = parent_ ? parent_->InverseTransformPoint(scene) : scene;
    p = Rotate(p - localPosition, -localRotation);
    return {localScale.x != 0 ? p.x / localScale.x : 0, localScale.y != 0 ? p.y / localScale.y : 0};
}

Vector2 GameObject::LossyScale() const {
    Vector2 s = localScale;
    for (const GameObject* o = parent_; o; o = o->parent_) s = s * o->localScale;
    return s;
}

// --- UI rectangles ---

Vector2 GameObject::ParentSize() const {
    if (parent_ && parent_->isUI) return parent_->Size();
    return {0, 0};
}

Vector2 GameObject::Size() const {
    const Vector2 ps = ParentSize();
    return {ps.x * (rect.anchorMax.x - rect.anchorMin.x) + rect.sizeDelta.x,
            ps.y * (rect.anchorMax.y - rect.anchorMin.y) + rect.sizeDelta.y};
}

void GameObject::SetSize(Vector2 size) {
    const Vector2 ps = ParentSize();
    // Keep the pivot where it is in the parent, as layout tools do.
    const Vector2 anchored = AnchoredPosition();
    rect.sizeDelta = {size.x - ps.x * (rect.anchorMax.x - rect.anchorMin.x), size.y - ps.y * (rect.anchorMax.y - rect.anchorMin.y)};
    SetAnchoredPosition(anchored);
}

Vector2 GameObject::AnchorReference() const {
    // The point in the parent's space that anchoredPosition is measured from.
    const Vector2 ps = ParentSize();
    const Vector2 parentPivot = parent_ && parent_->isUI ? parent_->rect.pivot : Vector2{0.5f, 0.5f};
    const Vector2 parentMin = ps * Vector2{-parentPivot.x, -parentPivot.y};
    const Vector2 a{rect.anchorMin.x + (rect.anchorMax.x - rect.anchorMin.x) * rect.pivot.x,
                    rect.anchorMin.y + (rect.anchorMax.y - rect.anchorMin.y) * rect.pivot.y};
    return parentMin + ps * a;
}

Vector2 GameObject::AnchoredPosition() const { return localPosition - AnchorReference(); }
void GameObject::SetAnchoredPosition(Vector2 p) { localPosition = AnchorReference() + p; }

Rect GameObject::LocalRect() const {
    const Vector2 s = Size();
    return {-rect.pivot.x * s.x, -rect.pivot.y * s.y, s.x, s.y};
}

bool GameObject::ContainsScenePoint(Vector2 scenePoint) const {
    return LocalRect().Contains(InverseTransformPoint(scenePoint));
}

}  // namespace kf
